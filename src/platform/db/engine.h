#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>

#include "platform/db/connection_params.h"
#include "platform/db/field_type.h"
#include "platform/db/sql_text.h"
#include "platform/db/value.h"

namespace platform {

struct ColumnInfo {
    QString name;  // as the server reports it
    FieldType type = FieldType::Unknown;
    int size = 0;    // declared length of text columns, 0 when unknown
    int scale = -1;  // decimal places of a fixed-point number column (0: whole numbers), -1 when unknown
};

struct ResultSet {
    bool hasRows = false;  // the statement returned a result table (possibly empty)
    QVector<ColumnInfo> columns;
    QVector<QVector<Value>> rows;
    qint64 rowsAffected = -1;
};

// The rest of a result table whose first rows were read (Engine::executeFirstRows). The connection
// stays busy with it until it has been read to its end or dropped: any other use of the engine
// first reads what is left into the stream's own buffer (nothing is lost, the connection is free
// again, an error is kept for the stream's next fetch); dropping the stream before its end asks
// the server to stop the statement and leaves the connection free. A stream is used by the
// engine's thread only.
class RowStream {
public:
    virtual ~RowStream() = default;
    // Appends up to maxRows more rows to `rows`, waiting for the server no longer than waitMs in
    // all (-1: as long as it takes). True once the result is complete. Raises platform::Error with
    // the server's message when the statement fails (the stream is then complete).
    virtual bool fetch(QVector<QVector<Value>>& rows, int maxRows, int waitMs) = 0;
};

// One value per distinct parameter name, with its declared type (Unknown = the server infers it).
// A list parameter carries a list of values of that type instead (an array of the server), where
// the dialect binds lists.
struct BoundParam {
    QString name;
    FieldType type = FieldType::Unknown;
    Value value;
    bool isList = false;
    QVector<Value> list = {};
};

// Runs statements on one open connection. Implementations: PostgreSQL through libpq (one round
// trip, typed parameters, no text splicing), on a connection of its own or on the handle of a host's
// connection borrowed at every statement; any other Qt driver through QSqlQuery with named binding.
// An engine is used by one thread at a time; only cancel() may be called from another thread.
class Engine {
public:
    virtual ~Engine() = default;
    virtual ResultSet execute(const ParsedSql& sql, const QVector<BoundParam>& params) = 0;
    // Runs a statement and reads at most firstRows of its rows; when more may follow, `rest` gets
    // the stream that reads them (else it is left empty). Engines that cannot read a result in
    // parts read it whole.
    virtual ResultSet executeFirstRows(const ParsedSql& sql, const QVector<BoundParam>& params, int firstRows,
                                       std::unique_ptr<RowStream>& rest) {
        Q_UNUSED(firstRows);
        rest.reset();
        return execute(sql, params);
    }
    // Runs a statement that will run again and again on this connection (a label run's statements):
    // where the engine can, the server keeps it parsed and planned for the next runs, which then
    // send only the values. Otherwise, or on any other engine, the same as execute().
    virtual ResultSet executePrepared(const ParsedSql& sql, const QVector<BoundParam>& params) {
        return execute(sql, params);
    }
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Asks the server to stop the statement running on this connection, from any thread; false
    // when the driver offers no way to do it.
    virtual bool cancel() { return false; }
    // True when the connection may serve another thread once its owner has given it back (a
    // libpq connection may; Qt's connections belong to the thread that opened them).
    virtual bool portable() const { return false; }
    // True while the connection is usable.
    virtual bool healthy() const { return true; }

    // What a caller found out about the connection's database (whether a table has a column, say),
    // kept for as long as the connection lives: asked once per connection, not at every statement.
    std::optional<QVariant> memo(const QString& key) const {
        const auto it = memos_.constFind(key);
        return it == memos_.constEnd() ? std::nullopt : std::optional<QVariant>(*it);
    }
    void setMemo(const QString& key, const QVariant& value) { memos_.insert(key, value); }

private:
    QHash<QString, QVariant> memos_;
};

// An engine on a host's open connection, borrowed: it never closes it, and it takes the driver's
// handle at every statement, so a connection the host has closed gives a clear error and one the
// host has reopened is used as it is now.
std::unique_ptr<Engine> createEngine(const QSqlDatabase& connection);
// The engine for drivers other than PostgreSQL (Oracle in production); any open Qt connection.
std::unique_ptr<Engine> createQtEngine(const QSqlDatabase& connection);
// Opens a connection of its own; raises platform::Error with the driver's message on failure.
std::unique_ptr<Engine> openEngine(const ConnectionParams& params);

}  // namespace platform
