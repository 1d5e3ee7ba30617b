#pragma once

// The PostgreSQL path of the data layer, shared by its files; not part of the platform's interface
// (engine.h is). An engine on a libpq connection, of its own or borrowed from a host's Qt
// connection (its handle taken at every statement). Its parts: the connection, its failures and
// the cancel of a running statement (pg_connection.cpp), statements sent with typed parameters and
// their results read row by row (pg_engine.cpp), statements kept prepared on the server
// (pg_prepared.cpp) and a result read a packet at a time (pg_stream.cpp); the values in
// PostgreSQL's text forms are pg_values.h's.

#include <libpq-fe.h>

#include <QAtomicInteger>
#include <QHash>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/db/engine.h"
#include "platform/db/errors.h"
#include "platform/db/pg_values.h"

namespace platform {

struct ResultGuard {
    PGresult* result;
    ~ResultGuard() { PQclear(result); }
};

// The driver's handle of an open Qt PostgreSQL connection; nullptr when it has none.
PGconn* handleOf(const QSqlDatabase& connection);
const QString& closedConnectionText();
// A statement on a connection that is closed (SQLSTATE 08003): the operator's words.
Error closedConnection();
// A connection that broke under a statement (SQLSTATE 08006): the operator's words, the driver's
// own text kept for the technical details.
Error lostConnection(const QString& driverText);

class PostgresEngine final : public Engine {
public:
    // A host's connection, borrowed: its handle is taken at every statement.
    explicit PostgresEngine(QSqlDatabase host) : host_(std::move(host)) {}
    // A connection of its own, closed with the engine.
    explicit PostgresEngine(PGconn* own) : own_(own), cancel_(PQgetCancel(own)) {}
    ~PostgresEngine() override;

    bool cancel() override;
    bool portable() const override { return own_ != nullptr; }
    bool healthy() const override { return own_ ? PQstatus(own_) == CONNECTION_OK : host_.isOpen(); }

    ResultSet execute(const ParsedSql& sql, const QVector<BoundParam>& params) override;

    // The server keeps the statement parsed (and, after a few runs, planned) for this connection,
    // a host's as well as an own one.
    ResultSet executePrepared(const ParsedSql& sql, const QVector<BoundParam>& params) override;

    ResultSet executeFirstRows(const ParsedSql& sql, const QVector<BoundParam>& params, int firstRows,
                               std::unique_ptr<RowStream>& rest) override;

    void begin() override { command("BEGIN"); }
    void commit() override { command("COMMIT"); }
    void rollback() override { command("ROLLBACK"); }

private:
    // Sends a statement; its results are read from the connection returned, a row at a time. With
    // `preparedKey`, the statement is prepared on the server the first time (an extra round trip)
    // and run by name from then on; the key it is kept under is returned there.
    PGconn* send(const ParsedSql& sql, const QVector<BoundParam>& params, QByteArray* preparedKey = nullptr);

    // The server's name of a prepared statement: the text with its parameter types. A statement
    // the server refuses raises the error it would have raised when run. Null when a host's
    // connection already holds as many of the library's statements as it keeps: the statement then
    // runs unprepared (the host's own prepared statements are never dropped).
    const QByteArray* preparedName(PGconn* conn, const QByteArray& text, const std::vector<Oid>& types,
                                   QByteArray& key);

    // Names unique in the process and in this load of the library, so that engines sharing a host's
    // connection, or a library loaded again on it, never meet another's statement.
    static const QByteArray& preparedPrefix();
    static QAtomicInteger<quint64>& preparedCount();

    // The statements this engine prepared on a host's connection, dropped when the engine goes: the
    // connection stays the host's. Only while it is idle: inside the host's transaction a failure
    // would cost the host its transaction, so they are left (a few names that nothing will use).
    void dropPreparedFromHost() noexcept;

    void command(const char* text);

    static void drain(PGconn* conn);

    static bool failed(PGresult* result);

    // The columns of a result table.
    static void describe(PGresult* result, ResultSet& rs, std::vector<Oid>& types);

    // Converts the rows of a result table. A column often repeats the value of the row before (a
    // company, a supplier, a situation): the same bytes give that row's value again, shared, not
    // decoded anew.
    class RowReader {
    public:
        explicit RowReader(const std::vector<Oid>& types)
            : types_(types),
              previous_(types.size()),
              previousBytes_(types.size()),
              held_(types.size(), false) {}

        QVector<Value> row(PGresult* result, int r) {
            const int cols = static_cast<int>(types_.size());
            QVector<Value> row;
            row.reserve(cols);
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.append(Value::null());
                    held_[c] = false;
                    continue;
                }
                const char* bytes = PQgetvalue(result, r, c);
                const int length = PQgetlength(result, r, c);
                std::string& before = previousBytes_[c];
                if (!held_[c] || before.size() != static_cast<size_t>(length) ||
                    std::memcmp(before.data(), bytes, length) != 0) {
                    previous_[c] = pgValue(types_[c], bytes, length);
                    before.assign(bytes, length);
                    held_[c] = true;
                }
                row.append(previous_[c]);
            }
            return row;
        }

    private:
        const std::vector<Oid>& types_;
        std::vector<Value> previous_;
        std::vector<std::string> previousBytes_;
        std::vector<bool> held_;
    };

    // The rest of a result read a packet at a time (RowStream). While it is pending the engine
    // knows it: any other use of the connection first reads what is left into the buffer.
    class Stream final : public RowStream {
    public:
        Stream(PostgresEngine* engine, PGconn* conn) : engine_(engine), conn_(conn) {
            engine_->pending_ = this;
        }
        ~Stream() override { stop(); }
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // Reads the first rows, describing the result into rs; true when the result is complete
        // (its error, if any, raised).
        bool first(ResultSet& rs, int maxRows);

        bool fetch(QVector<QVector<Value>>& rows, int maxRows, int waitMs) override;

        // Reads everything left into the buffer: the connection is free afterwards.
        void readAll() { read(buffered_, std::numeric_limits<int>::max(), -1, nullptr); }

        // Leaves the connection free without reading the rest: the server is asked to stop the
        // statement and what it still sends is dropped.
        void stop();

        void detach();

    private:
        Error takeError();

        // Waits until the connection has something to read, at most until the deadline.
        static bool waitReadable(PGconn* conn, std::chrono::steady_clock::time_point deadline);

        // Reads up to maxRows rows into out, waiting for the server at most waitMs (-1: without
        // limit). At the end of the result the stream lets go of the connection and keeps the
        // statement's error for the caller.
        void read(QVector<QVector<Value>>& out, int maxRows, int waitMs, ResultSet* head);

        PostgresEngine* engine_;
        PGconn* conn_;
        std::vector<Oid> types_;
        std::optional<RowReader> reader_;
        QVector<QVector<Value>> buffered_;
        int next_ = 0;
        std::optional<Error> error_;
        bool ended_ = false;  // the last row (or the command's end) was read
    };

    // Before any other use of the connection: what a stream still has to read goes to its buffer.
    void settle();

    // The connection's handle as it is now (nullptr when a borrowed one was closed).
    PGconn* handle() const { return own_ ? own_ : handleOf(host_); }

    // Reads every result of the statement sent, row by row; an error is raised once the connection
    // is free again.
    ResultSet collectRows(PGconn* conn);

    Error errorOf(PGresult* result);

    PGconn* connection();

    // What went wrong with the connection itself: closed (08003), broken (08006), or the driver's
    // own report while the connection stands.
    Error connectionFailure() const;

    QSqlDatabase host_;
    PGconn* own_ = nullptr;
    // Statements kept prepared, by text and parameter types, and the connection (handle and server
    // process) that keeps them.
    static constexpr qsizetype kMaxPrepared = 200;
    QHash<QByteArray, QByteArray> prepared_;
    const PGconn* preparedOn_ = nullptr;
    int preparedBackend_ = 0;
    PGcancel* cancel_ = nullptr;
    Stream* pending_ = nullptr;
    std::mutex cancelMutex_;
};

// Opens a connection of its own; raises platform::Error with the driver's message on failure.
std::unique_ptr<Engine> openPostgres(const ConnectionParams& params);

}  // namespace platform
