// Prepared statements of the PostgreSQL engine: a statement that runs again and again on one
// connection (a label run's) is prepared on the server once, under a name unique in the process,
// and then run by name with only its values; the names kept follow the connection they were
// prepared on, and those prepared on a host's connection are dropped when the engine goes. The
// statement path itself is pg_engine.cpp's.

#include "platform/db/pg_engine.h"

#include <QRandomGenerator>

namespace platform {

ResultSet PostgresEngine::executePrepared(const ParsedSql& sql, const QVector<BoundParam>& params) {
    QByteArray key;
    try {
        return collectRows(send(sql, params, &key));
    } catch (const Error& e) {
        // A statement that failed is prepared afresh the next time: a table it reads may have
        // changed its columns, which the server's copy cannot follow.
        prepared_.remove(key);
        if (e.sqlState() != QLatin1String("26000")) throw;
        // The server no longer knows the statements kept (whoever owns the connection dropped
        // them, "DEALLOCATE ALL" or "DISCARD ALL"): all are prepared again. Outside a
        // transaction the statement is run again at once; inside one, the transaction is lost.
        prepared_.clear();
        const PGconn* conn = handle();
        if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE) throw;
        return collectRows(send(sql, params, &key));
    }
}

const QByteArray* PostgresEngine::preparedName(PGconn* conn, const QByteArray& text,
                                               const std::vector<Oid>& types, QByteArray& key) {
    // A host's driver may have been handed another connection: what the old one kept is gone.
    const int backend = PQbackendPID(conn);
    if (conn != preparedOn_ || backend != preparedBackend_) {
        prepared_.clear();
        preparedOn_ = conn;
        preparedBackend_ = backend;
    }
    key = text;
    key.append('\0');
    key.append(reinterpret_cast<const char*>(types.data()), qsizetype(types.size() * sizeof(Oid)));
    auto it = prepared_.constFind(key);
    if (it != prepared_.constEnd()) return &*it;
    if (prepared_.size() >= kMaxPrepared) {
        if (!own_) return nullptr;
        // A connection of its own that met many statements starts again: the server's copies go too.
        ResultGuard gone{PQexec(conn, "DEALLOCATE ALL")};
        if (!gone.result) throw connectionFailure();
        if (failed(gone.result)) throw errorOf(gone.result);
        prepared_.clear();
    }
    const QByteArray name = preparedPrefix() + QByteArray::number(++preparedCount());
    ResultGuard guard{PQprepare(conn, name.constData(), text.constData(), int(types.size()), types.data())};
    if (!guard.result) throw connectionFailure();
    if (failed(guard.result)) throw errorOf(guard.result);
    return &*prepared_.insert(key, name);
}

const QByteArray& PostgresEngine::preparedPrefix() {
    static const QByteArray prefix =
        "kavro_cf_" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + '_';
    return prefix;
}

QAtomicInteger<quint64>& PostgresEngine::preparedCount() {
    static QAtomicInteger<quint64> count;
    return count;
}

void PostgresEngine::dropPreparedFromHost() noexcept {
    PGconn* conn = handleOf(host_);
    if (prepared_.isEmpty() || !conn || conn != preparedOn_ || PQbackendPID(conn) != preparedBackend_ ||
        PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    QByteArray drop;
    for (const QByteArray& name : std::as_const(prepared_)) drop += "DEALLOCATE " + name + ';';
    PQclear(PQexec(conn, drop.constData()));
}

}  // namespace platform
