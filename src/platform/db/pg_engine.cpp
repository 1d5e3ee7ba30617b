// Statements on the PostgreSQL engine: sent in one round trip with typed parameters (never text
// spliced into the statement), their results read row by row as they arrive, the server's errors
// with their SQLSTATE, detail and hint, and the transaction commands. Prepared statements are in
// pg_prepared.cpp, results read in packets in pg_stream.cpp, the connection in pg_connection.cpp.

#include "platform/db/pg_engine.h"

namespace platform {

ResultSet PostgresEngine::execute(const ParsedSql& sql, const QVector<BoundParam>& params) {
    return collectRows(send(sql, params));
}

PGconn* PostgresEngine::send(const ParsedSql& sql, const QVector<BoundParam>& params,
                             QByteArray* preparedKey) {
    settle();
    const QByteArray& text = sql.numbered;
    const int n = params.size();
    std::vector<Oid> types(n);
    std::vector<QByteArray> texts(n);
    std::vector<const char*> values(n, nullptr);
    for (int i = 0; i < n; ++i) {
        const BoundParam& p = params.at(i);
        // An undeclared parameter travels as text of unknown type: the server takes the type the
        // statement gives that place and converts the text to it.
        const FieldType type = p.type;
        types[i] = p.isList ? arrayOidFor(oidFor(type)) : oidFor(type);
        if (!p.isList && p.value.isNullOrEmpty()) continue;
        try {
            texts[i] = p.isList ? pgArrayText(p, type) : pgText(p.value, type);
        } catch (const Error& e) {
            throw Error(QStringLiteral("Parameter '%1' of type %2: %3")
                            .arg(p.name, fieldTypeName(type), e.message()));
        }
        values[i] = texts[i].constData();
    }
    PGconn* conn = connection();
    drain(conn);  // a result nobody read (as PQexec would drop it)
    const QByteArray* name = preparedKey ? preparedName(conn, text, types, *preparedKey) : nullptr;
    if (name) {
        if (!PQsendQueryPrepared(conn, name->constData(), n, values.data(), nullptr, nullptr, 0))
            throw connectionFailure();
    } else if (!PQsendQueryParams(conn, text.constData(), n, types.data(), values.data(), nullptr, nullptr,
                                  0)) {
        throw connectionFailure();
    }
    // Rows are taken one at a time as they arrive: libpq's memory for a row serves the next one,
    // instead of the whole result being held twice (libpq's and ours).
    PQsetSingleRowMode(conn);
    return conn;
}

void PostgresEngine::command(const char* text) {
    settle();
    ResultGuard guard{PQexec(connection(), text)};
    if (!guard.result) throw connectionFailure();
    if (failed(guard.result)) throw errorOf(guard.result);
}

void PostgresEngine::drain(PGconn* conn) {
    while (PGresult* result = PQgetResult(conn)) PQclear(result);
}

bool PostgresEngine::failed(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR || status == PGRES_BAD_RESPONSE;
}

void PostgresEngine::describe(PGresult* result, ResultSet& rs, std::vector<Oid>& types) {
    rs.hasRows = true;
    const int cols = PQnfields(result);
    rs.columns.reserve(cols);
    types.resize(cols);
    for (int c = 0; c < cols; ++c) {
        types[c] = PQftype(result, c);
        ColumnInfo info;
        info.name = QString::fromUtf8(PQfname(result, c));
        info.type = fieldTypeForOid(types[c]);
        const int mod = PQfmod(result, c);
        if ((types[c] == oid::Varchar || types[c] == oid::Bpchar) && mod > 4) info.size = mod - 4;
        if (types[c] == oid::Numeric && mod >= 4) info.scale = (mod - 4) & 0xffff;
        rs.columns.append(info);
    }
}

ResultSet PostgresEngine::collectRows(PGconn* conn) {
    ResultSet rs;
    std::vector<Oid> types;
    std::optional<RowReader> reader;
    std::optional<Error> failure;
    bool any = false;
    try {
        while (PGresult* result = PQgetResult(conn)) {
            ResultGuard guard{result};
            any = true;
            // The last error is the one raised, as PQexec gives it: a connection the server ended
            // tells its termination first, then that it was closed.
            if (failed(result)) {
                failure = errorOf(result);
                continue;
            }
            if (failure) continue;  // what is left is read and dropped
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (!rs.hasRows) {
                    describe(result, rs, types);
                    reader.emplace(types);
                }
                const int rows = PQntuples(result);
                for (int r = 0; r < rows; ++r) rs.rows.append(reader->row(result, r));
                if (status == PGRES_SINGLE_TUPLE) continue;
            }
            const char* tuples = PQcmdTuples(result);
            if (tuples && *tuples) rs.rowsAffected = std::strtoll(tuples, nullptr, 10);
        }
    } catch (...) {
        drain(conn);  // the connection stays usable
        throw;
    }
    if (failure) throw *failure;
    if (!any) throw connectionFailure();
    return rs;
}

Error PostgresEngine::errorOf(PGresult* result) {
    auto field = [&](int code) { return QString::fromUtf8(PQresultErrorField(result, code)); };
    const QString state = field(PG_DIAG_SQLSTATE);
    QString severity = field(PG_DIAG_SEVERITY);
    if (severity.isEmpty()) severity = QStringLiteral("ERROR");
    QString text = severity + QStringLiteral(":  ") +
                   (state.isEmpty() ? QString() : state + QStringLiteral(": ")) +
                   field(PG_DIAG_MESSAGE_PRIMARY);
    if (state.isEmpty() && field(PG_DIAG_MESSAGE_PRIMARY).isEmpty())
        text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    // An error the driver made because the connection broke carries no code of the server.
    if (state.isEmpty()) {
        PGconn* conn = own_ ? own_ : handleOf(host_);
        if (!conn || PQstatus(conn) != CONNECTION_OK) return lostConnection(text);
    }
    const QString detail = field(PG_DIAG_MESSAGE_DETAIL);
    if (!detail.isEmpty()) text += QStringLiteral("\nDETAIL:  ") + detail;
    const QString hint = field(PG_DIAG_MESSAGE_HINT);
    if (!hint.isEmpty()) text += QStringLiteral("\nHINT:  ") + hint;
    const QString constraint = field(PG_DIAG_CONSTRAINT_NAME);
    if (!constraint.isEmpty() && !text.contains(constraint))
        text += QStringLiteral("\nCONSTRAINT:  ") + constraint;
    return Error(text, state);
}

}  // namespace platform
