// A result of the PostgreSQL engine read a packet at a time: the first rows with the statement,
// the rest as the screen asks for them, waiting for the server no longer than it is told. While a
// stream is pending, any other use of the connection first reads what is left into its buffer;
// dropping it asks the server to stop the statement. Whole results are read by pg_engine.cpp.

#include "platform/db/pg_engine.h"

#include <poll.h>

namespace platform {

ResultSet PostgresEngine::executeFirstRows(const ParsedSql& sql, const QVector<BoundParam>& params,
                                           int firstRows, std::unique_ptr<RowStream>& rest) {
    rest.reset();
    auto stream = std::make_unique<Stream>(this, send(sql, params));
    ResultSet rs;
    if (!stream->first(rs, std::max(firstRows, 1))) rest = std::move(stream);
    return rs;
}

void PostgresEngine::settle() {
    if (pending_) pending_->readAll();
}

bool PostgresEngine::Stream::first(ResultSet& rs, int maxRows) {
    read(rs.rows, maxRows, -1, &rs);
    if (engine_) return false;
    if (error_) throw takeError();
    return true;
}

bool PostgresEngine::Stream::fetch(QVector<QVector<Value>>& rows, int maxRows, int waitMs) {
    int taken = 0;
    while (taken < maxRows && next_ < buffered_.size()) {
        rows.append(std::move(buffered_[next_++]));
        ++taken;
    }
    if (next_ < buffered_.size()) return false;
    buffered_.clear();
    next_ = 0;
    if (engine_ && taken < maxRows) read(rows, maxRows - taken, waitMs, nullptr);
    if (engine_) return false;
    if (error_) throw takeError();
    return true;
}

void PostgresEngine::Stream::stop() {
    if (!engine_) return;
    if (engine_->handle() == conn_ && PQstatus(conn_) == CONNECTION_OK) {
        if (!ended_) {
            if (PGcancel* cancel = PQgetCancel(conn_)) {
                char message[256];
                PQcancel(cancel, message, sizeof message);
                PQfreeCancel(cancel);
            }
        }
        drain(conn_);
    }
    detach();
}

void PostgresEngine::Stream::detach() {
    if (engine_ && engine_->pending_ == this) engine_->pending_ = nullptr;
    engine_ = nullptr;
}

Error PostgresEngine::Stream::takeError() {
    Error e = std::move(*error_);
    error_.reset();
    return e;
}

bool PostgresEngine::Stream::waitReadable(PGconn* conn, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{PQsocket(conn), POLLIN, 0};
    return ::poll(&fd, 1, static_cast<int>(std::max<qint64>(left.count(), 0))) != 0;
}

void PostgresEngine::Stream::read(QVector<QVector<Value>>& out, int maxRows, int waitMs, ResultSet* head) {
    PGconn* conn = engine_->handle();
    if (conn != conn_) {
        // The host closed or replaced its connection: there is nothing left to read from.
        error_ = closedConnection();
        detach();
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    int got = 0;
    bool any = false;
    try {
        for (;;) {
            if (got >= maxRows) {
                // The end of a result may already be here: one read whole is complete at
                // once. A row that is here instead waits in the buffer.
                if (!PQconsumeInput(conn) || PQisBusy(conn)) return;
            } else if (waitMs >= 0) {
                if ((got & 63) == 63 && Clock::now() >= deadline) return;
                if (PQisBusy(conn)) {
                    if (!waitReadable(conn, deadline)) return;
                    if (PQconsumeInput(conn) && PQisBusy(conn)) continue;
                }
            }
            PGresult* result = PQgetResult(conn);
            if (!result) break;
            ResultGuard guard{result};
            any = true;
            // The last error is the one kept, as collectRows keeps it.
            if (failed(result)) {
                error_ = engine_->errorOf(result);
                continue;
            }
            if (error_) continue;  // what is left is read and dropped
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (!reader_) {
                    ResultSet described;
                    describe(result, head ? *head : described, types_);
                    reader_.emplace(types_);
                }
                const int rows = PQntuples(result);
                QVector<QVector<Value>>& into = got >= maxRows ? buffered_ : out;
                const bool peeked = got >= maxRows && rows > 0;
                for (int r = 0; r < rows; ++r) into.append(reader_->row(result, r));
                got += rows;
                if (peeked) return;
                if (status == PGRES_SINGLE_TUPLE) continue;
            } else if (head) {
                const char* tuples = PQcmdTuples(result);
                if (tuples && *tuples) head->rowsAffected = std::strtoll(tuples, nullptr, 10);
            }
            ended_ = true;
        }
    } catch (...) {
        drain(conn);  // the connection stays usable
        detach();
        throw;
    }
    // The result is complete (PQgetResult gave its end).
    if (!error_ && !ended_)
        error_ = head && !any ? engine_->connectionFailure()
                              : Error(QStringLiteral("A leitura das linhas foi interrompida: a conexão "
                                                     "foi usada por outro comando antes do fim."));
    detach();
}

}  // namespace platform
