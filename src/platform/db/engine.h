#pragma once

#include <QSqlDatabase>
#include <QVector>
#include <memory>

#include "platform/db/field_type.h"
#include "platform/db/sql_text.h"
#include "platform/db/value.h"

namespace platform {

struct ColumnInfo {
    QString name;  // as the server reports it
    FieldType type = FieldType::Unknown;
    int size = 0;  // declared length of text columns, 0 when unknown
};

struct ResultSet {
    bool hasRows = false;  // the statement returned a result table (possibly empty)
    QVector<ColumnInfo> columns;
    QVector<QVector<Value>> rows;
    qint64 rowsAffected = -1;
};

// One value per distinct parameter name, with its declared type (Unknown = the server infers it).
struct BoundParam {
    QString name;
    FieldType type = FieldType::Unknown;
    Value value;
};

// Runs statements on one open connection. Implementations: PostgreSQL through libpq on the
// connection's own handle (one round trip, typed parameters, no text splicing); any other Qt
// driver through QSqlQuery with named binding.
class Engine {
public:
    virtual ~Engine() = default;
    virtual ResultSet execute(const ParsedSql& sql, const QVector<BoundParam>& params) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

std::unique_ptr<Engine> createEngine(const QSqlDatabase& connection);
// The engine for drivers other than PostgreSQL (Oracle in production); any open Qt connection.
std::unique_ptr<Engine> createQtEngine(const QSqlDatabase& connection);

}  // namespace platform
