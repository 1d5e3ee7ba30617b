// The engines of the data layer and the choice between them: PostgreSQL through libpq
// (pg_engine.h) for Qt's QPSQL connections and for connections of its own, any other Qt driver
// through QSqlQuery (qt_engine.cpp).

#include "platform/db/engine.h"

#include <QSqlDriver>

#include "platform/db/pg_engine.h"
#include "platform/db/qt_engine.h"

namespace platform {

std::unique_ptr<Engine> createEngine(const QSqlDatabase& connection) {
    if (!connection.isOpen()) throw Error(QStringLiteral("Database connection is not open"));
    if (connection.driverName() == QLatin1String("QPSQL")) {
        if (!handleOf(connection))
            throw Error(QStringLiteral("PostgreSQL connection handle is not available (%1)")
                            .arg(QString::fromLatin1(connection.driver()->handle().typeName())));
        return std::make_unique<PostgresEngine>(connection);
    }
    return createQtEngine(connection);
}

std::unique_ptr<Engine> openEngine(const ConnectionParams& params) {
    if (params.driver == QLatin1String("QPSQL")) return openPostgres(params);
    return openQt(params);
}

}  // namespace platform
