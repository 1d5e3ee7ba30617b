// The connection of the PostgreSQL engine: a connection of its own opened from the connection
// parameters, or the handle of a host's connection taken at every statement; what went wrong
// with it (closed, broken, the driver's report) in the operator's words; and the cancel of the
// statement running on it, from any thread. Statements and their results are in pg_engine.cpp.

#include "platform/db/pg_engine.h"

#include <QSqlDriver>

#include "platform/db/log.h"

namespace platform {

// The driver's handle of an open Qt PostgreSQL connection; nullptr when it has none.
PGconn* handleOf(const QSqlDatabase& connection) {
    if (!connection.isOpen() || !connection.driver()) return nullptr;
    const QVariant handle = connection.driver()->handle();
    if (handle.isValid() &&
        (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(handle.data());
    return nullptr;
}

const QString& closedConnectionText() {
    static const QString text = QStringLiteral("A conexão com o banco de dados está fechada.");
    return text;
}

// A statement on a connection that is closed (SQLSTATE 08003): the operator's words.
Error closedConnection() {
    return Error(closedConnectionText(), QStringLiteral("08003"));
}

// A connection that broke under a statement (SQLSTATE 08006): the operator's words, the driver's
// own text kept for the technical details.
Error lostConnection(const QString& driverText) {
    Error e(QStringLiteral("A conexão com o banco de dados foi perdida."), QStringLiteral("08006"));
    if (!driverText.isEmpty()) e.setContext(driverText);
    return e;
}

PostgresEngine::~PostgresEngine() {
    // A result still being read: a borrowed connection is left free for its owner; an own
    // connection is closed with whatever it was sending.
    if (pending_) own_ ? pending_->detach() : pending_->stop();
    if (!own_) dropPreparedFromHost();
    std::lock_guard lock(cancelMutex_);
    if (cancel_) PQfreeCancel(cancel_);
    if (own_) PQfinish(own_);
}

bool PostgresEngine::cancel() {
    std::lock_guard lock(cancelMutex_);
    if (!cancel_) return false;
    char message[256];
    return PQcancel(cancel_, message, sizeof message) == 1;
}

PGconn* PostgresEngine::connection() {
    if (own_) {
        if (PQstatus(own_) != CONNECTION_OK) throw connectionFailure();
        return own_;
    }
    PGconn* conn = handleOf(host_);
    if (!conn) throw closedConnection();
    return conn;
}

Error PostgresEngine::connectionFailure() const {
    PGconn* conn = own_ ? own_ : handleOf(host_);
    if (!conn) return closedConnection();
    const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    qCCritical(log::db).noquote() << "the database connection failed:"
                                  << (text.isEmpty() ? closedConnectionText() : text);
    if (PQstatus(conn) != CONNECTION_OK) return lostConnection(text);
    return Error(text.isEmpty() ? closedConnectionText() : text);
}

std::unique_ptr<Engine> openPostgres(const ConnectionParams& params) {
    QList<QPair<QByteArray, QByteArray>> pairs;
    auto add = [&](const char* keyword, const QString& value) {
        if (!value.isEmpty()) pairs.append({QByteArray(keyword), value.toUtf8()});
    };
    add("host", params.hostName);
    if (params.port > 0) add("port", QString::number(params.port));
    add("dbname", params.databaseName);
    add("user", params.userName);
    add("password", params.password);
    for (const QString& option : params.options) {
        const qsizetype eq = option.indexOf(QLatin1Char('='));
        if (eq <= 0) throw Error(QStringLiteral("Invalid connection option \"%1\"").arg(option));
        pairs.append({option.left(eq).trimmed().toUtf8(), option.mid(eq + 1).trimmed().toUtf8()});
    }
    pairs.append({QByteArrayLiteral("client_encoding"), QByteArrayLiteral("UTF8")});
    std::vector<const char*> keywords, values;
    for (const auto& [k, v] : pairs) {
        keywords.push_back(k.constData());
        values.push_back(v.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!conn) throw Error(QStringLiteral("Out of memory opening a database connection"));
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        throw Error(text);
    }
    auto engine = std::make_unique<PostgresEngine>(conn);
    // Dates and times come back in the ISO form the reader expects, as Qt's driver asks for too.
    engine->execute(parseSql(QStringLiteral("SET DATESTYLE TO 'ISO'")), {});
    return engine;
}

}  // namespace platform
