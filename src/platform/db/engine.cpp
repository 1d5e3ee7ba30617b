#include "platform/db/engine.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QAtomicInteger>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>

#include "platform/db/calendar.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/log.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------------------------
// PostgreSQL

namespace oid {
constexpr Oid Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23, Text = 25,
              Float4 = 700, Float8 = 701, Bpchar = 1042, Varchar = 1043, Date = 1082, Time = 1083,
              Timestamp = 1114, TimestampTz = 1184, Numeric = 1700, Void = 2278;
}

Oid oidFor(FieldType type) {
    switch (type) {
        case FieldType::String:
        case FieldType::FixedChar:
        case FieldType::WideString:
        case FieldType::Memo:
        case FieldType::FmtMemo:
        case FieldType::OraClob:
            return oid::Text;
        case FieldType::SmallInt:
            return oid::Int2;
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
            return oid::Int4;
        case FieldType::LargeInt:
            return oid::Int8;
        // Numbers of the classic kinds compare with NUMERIC columns as NUMERIC, so indexes apply.
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
        case FieldType::FMTBcd:
            return oid::Numeric;
        case FieldType::Boolean:
            return oid::Bool;
        case FieldType::Date:
            return oid::Date;
        case FieldType::Time:
            return oid::Time;
        case FieldType::DateTime:
        case FieldType::TimeStamp:
            return oid::Timestamp;
        case FieldType::Blob:
        case FieldType::Bytes:
        case FieldType::VarBytes:
        case FieldType::OraBlob:
        case FieldType::Graphic:
            return oid::Bytea;
        default:
            return 0;  // the server infers the type from the context
    }
}

// The same shortest text that reads back as the same double, made without a locale: a list of
// numbers (the items of a check) takes one per element.
void appendPgNumber(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "NaN";
    } else if (std::isinf(d)) {
        out += d > 0 ? "Infinity" : "-Infinity";
    } else {
        char text[32];
        const std::to_chars_result made = std::to_chars(text, text + sizeof text, d);
        out.append(text, made.ptr);
    }
}

void appendPgWhole(std::string& out, qint64 n) {
    char text[24];
    const std::to_chars_result made = std::to_chars(text, text + sizeof text, n);
    out.append(text, made.ptr);
}

// A whole number or a number of the classic kinds: its text needs no quotes, in a list or alone.
bool appendPgPlainNumber(std::string& out, const Value& v, FieldType type) {
    switch (type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::Word:
        case FieldType::AutoInc:
        case FieldType::LargeInt:
            appendPgWhole(out, v.toInt64());
            return true;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::BCD:
        case FieldType::FMTBcd:
            if (v.type() == VarType::Int64 || v.type() == VarType::LongWord)
                appendPgWhole(out, v.toInt64());
            else
                appendPgNumber(out, v.toDouble());
            return true;
        default:
            return false;
    }
}

QString isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The parameter's value in PostgreSQL's input syntax for its type.
QByteArray pgText(const Value& v, FieldType type) {
    std::string number;
    if (appendPgPlainNumber(number, v, type)) return QByteArray(number.data(), qsizetype(number.size()));
    switch (type) {
        case FieldType::Boolean:
            return v.toBool() ? "t" : "f";
        case FieldType::Date:
            return isoDate(toQDate(v.toDateTime())).toLatin1();
        case FieldType::Time:
            return toQDateTime(v.toDateTime()).time().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        case FieldType::DateTime:
        case FieldType::TimeStamp: {
            const QDateTime dt = toQDateTime(v.toDateTime());
            return (isoDate(dt.date()) + QLatin1Char(' ') +
                    dt.time().toString(QStringLiteral("HH:mm:ss.zzz")))
                .toLatin1();
        }
        case FieldType::Blob:
        case FieldType::Bytes:
        case FieldType::VarBytes:
        case FieldType::OraBlob:
        case FieldType::Graphic:
            return v.toString().toUtf8();
        default:
            return v.toString().toUtf8();
    }
}

// The array type of an element type; 0 when the server is left to infer it.
Oid arrayOidFor(Oid element) {
    switch (element) {
        case oid::Text:
            return 1009;
        case oid::Int2:
            return 1005;
        case oid::Int4:
            return 1007;
        case oid::Int8:
            return 1016;
        case oid::Numeric:
            return 1231;
        case oid::Bool:
            return 1000;
        case oid::Date:
            return 1182;
        case oid::Time:
            return 1183;
        case oid::Timestamp:
            return 1115;
        default:
            return 0;
    }
}

// A list parameter as an array literal: NULL for an empty element, numbers bare, every other
// element quoted (a double quote or backslash inside escaped by a backslash).
QByteArray pgArrayText(const BoundParam& p, FieldType type) {
    std::string text;
    text.reserve(size_t(2 + p.list.size() * 8));
    text += '{';
    for (int i = 0; i < p.list.size(); ++i) {
        if (i > 0) text += ',';
        const Value& v = p.list.at(i);
        if (v.isNullOrEmpty()) {
            text += "NULL";
            continue;
        }
        if (appendPgPlainNumber(text, v, type)) continue;
        text += '"';
        for (const char c : pgText(v, type)) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    text += '}';
    return QByteArray(text.data(), qsizetype(text.size()));
}

FieldType fieldTypeForOid(Oid type) {
    switch (type) {
        case oid::Bool:
            return FieldType::Boolean;
        case oid::Int2:
            return FieldType::SmallInt;
        case oid::Int4:
            return FieldType::Integer;
        case oid::Int8:
            return FieldType::LargeInt;
        case oid::Numeric:
        case oid::Float4:
        case oid::Float8:
            return FieldType::Float;
        case oid::Date:
            return FieldType::Date;
        case oid::Time:
            return FieldType::Time;
        case oid::Timestamp:
        case oid::TimestampTz:
            return FieldType::DateTime;
        case oid::Bytea:
            return FieldType::Blob;
        default:
            return FieldType::String;
    }
}

// Digits of s[from, from + count) as a number; -1 when one is no digit.
int digits(const char* s, int length, int from, int count) {
    if (from + count > length) return -1;
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// ISO output of the server: "2026-12-15", "2026-12-15 10:11:12.345678", optionally followed by a
// zone ("+03", "-03:30"); microseconds are rounded to milliseconds. An unexpected form (a year
// beyond 9999, BC dates, another date style) falls back to Qt's parser.
QDateTime parseTimestamp(const char* s, int length, bool withZone) {
    const int year = digits(s, length, 0, 4), month = digits(s, length, 5, 2), day = digits(s, length, 8, 2);
    if (year < 0 || month < 0 || day < 0 || s[4] != '-' || s[7] != '-' || (length > 10 && s[10] != ' '))
        return QDateTime::fromString(QString::fromLatin1(s, length), Qt::ISODate);
    const QDate date(year, month, day);
    int pos = 10;
    qint64 ms = 0;
    if (length >= 19 && s[13] == ':' && s[16] == ':') {
        ms = (digits(s, length, 11, 2) * 3600 + digits(s, length, 14, 2) * 60 + digits(s, length, 17, 2)) *
             qint64(1000);
        pos = 19;
        if (pos < length && s[pos] == '.') {
            ++pos;
            double scale = 100.0, fraction = 0;
            while (pos < length && s[pos] >= '0' && s[pos] <= '9') {
                fraction += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            ms += std::llround(fraction);
        }
    }
    QDateTime dt(date, QTime(0, 0));
    dt = dt.addMSecs(ms);
    if (withZone && pos < length && (s[pos] == '+' || s[pos] == '-')) {
        const int sign = s[pos] == '-' ? -1 : 1;
        const int hours = digits(s, length, pos + 1, 2);
        const int minutes = pos + 3 < length && s[pos + 3] == ':' ? digits(s, length, pos + 4, 2) : 0;
        dt = QDateTime(dt.date(), dt.time(), QTimeZone(sign * (hours * 3600 + minutes * 60))).toLocalTime();
    }
    return dt;
}

// The ISO text of a date or of a timestamp without zone as a day count, by arithmetic on its fields:
// no time zone is involved. Nothing for another form (parseTimestamp then reads it).
std::optional<TDateTime> isoWallClock(const char* s, int length) {
    if (length < 10) return std::nullopt;
    const int year = digits(s, length, 0, 4), month = digits(s, length, 5, 2), day = digits(s, length, 8, 2);
    if (year < 0 || month < 0 || day < 0 || s[4] != '-' || s[7] != '-') return std::nullopt;
    qint64 ms = 0;
    if (length > 10) {
        if (length < 19 || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
        const int hours = digits(s, length, 11, 2), minutes = digits(s, length, 14, 2),
                  seconds = digits(s, length, 17, 2);
        if (hours < 0 || minutes < 0 || seconds < 0) return std::nullopt;
        ms = (hours * 3600 + minutes * 60 + seconds) * qint64(1000);
        int pos = 19;
        if (pos < length && s[pos] == '.') {
            ++pos;
            double scale = 100.0, fraction = 0;
            while (pos < length && s[pos] >= '0' && s[pos] <= '9') {
                fraction += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            ms += std::llround(fraction);
        }
        if (pos != length) return std::nullopt;
    }
    return toTDateTime(year, month, day, ms);
}

Value pgValue(Oid type, const char* s, int length) {
    switch (type) {
        case oid::Bool:
            return Value::fromBool(s[0] == 't');
        case oid::Int2:
            return Value::fromSmallInt(static_cast<qint16>(std::strtol(s, nullptr, 10)));
        case oid::Int4:
            return Value::fromInt(static_cast<qint32>(std::strtol(s, nullptr, 10)));
        case oid::Int8:
            return Value::fromInt64(std::strtoll(s, nullptr, 10));
        case oid::Numeric:
        case oid::Float4:
        case oid::Float8: {
            double v = 0;
            const auto [end, ec] = std::from_chars(s, s + length, v);  // independent of the C locale
            if (ec == std::errc() && end == s + length) return Value::fromDouble(v);
            if (qstrcmp(s, "NaN") == 0) return Value::fromDouble(std::nan(""));
            if (qstrcmp(s, "Infinity") == 0) return Value::fromDouble(INFINITY);
            if (qstrcmp(s, "-Infinity") == 0) return Value::fromDouble(-INFINITY);
            return Value::fromDouble(QByteArray(s, length).toDouble());
        }
        case oid::Date:
            if (const auto v = isoWallClock(s, length)) return Value::fromDate(*v);
            return Value::fromDate(toTDateTime(parseTimestamp(s, length, false).date()));
        case oid::Time: {
            const QByteArray text = "1899-12-30 " + QByteArray(s, length);
            if (const auto v = isoWallClock(text.constData(), text.size())) return Value::fromDateTime(*v);
            return Value::fromDateTime(toTDateTime(parseTimestamp(text.constData(), text.size(), false)));
        }
        case oid::Timestamp:
            if (const auto v = isoWallClock(s, length)) return Value::fromDateTime(*v);
            return Value::fromDateTime(toTDateTime(parseTimestamp(s, length, false)));
        case oid::TimestampTz:
            return Value::fromDateTime(toTDateTime(parseTimestamp(s, length, true)));
        case oid::Void:
            return Value::null();
        default:
            return Value::fromString(QString::fromUtf8(s, length));
    }
}

struct ResultGuard {
    PGresult* result;
    ~ResultGuard() { PQclear(result); }
};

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

class PostgresEngine final : public Engine {
public:
    // A host's connection, borrowed: its handle is taken at every statement.
    explicit PostgresEngine(QSqlDatabase host) : host_(std::move(host)) {}
    // A connection of its own, closed with the engine.
    explicit PostgresEngine(PGconn* own) : own_(own), cancel_(PQgetCancel(own)) {}
    ~PostgresEngine() override {
        // A result still being read: a borrowed connection is left free for its owner; an own
        // connection is closed with whatever it was sending.
        if (pending_) own_ ? pending_->detach() : pending_->stop();
        if (!own_) dropPreparedFromHost();
        std::lock_guard lock(cancelMutex_);
        if (cancel_) PQfreeCancel(cancel_);
        if (own_) PQfinish(own_);
    }

    bool cancel() override {
        std::lock_guard lock(cancelMutex_);
        if (!cancel_) return false;
        char message[256];
        return PQcancel(cancel_, message, sizeof message) == 1;
    }
    bool portable() const override { return own_ != nullptr; }
    bool healthy() const override { return own_ ? PQstatus(own_) == CONNECTION_OK : host_.isOpen(); }

    ResultSet execute(const ParsedSql& sql, const QVector<BoundParam>& params) override {
        return collectRows(send(sql, params));
    }

    // The server keeps the statement parsed (and, after a few runs, planned) for this connection,
    // a host's as well as an own one.
    ResultSet executePrepared(const ParsedSql& sql, const QVector<BoundParam>& params) override {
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

    ResultSet executeFirstRows(const ParsedSql& sql, const QVector<BoundParam>& params, int firstRows,
                               std::unique_ptr<RowStream>& rest) override {
        rest.reset();
        auto stream = std::make_unique<Stream>(this, send(sql, params));
        ResultSet rs;
        if (!stream->first(rs, std::max(firstRows, 1))) rest = std::move(stream);
        return rs;
    }

    void begin() override { command("BEGIN"); }
    void commit() override { command("COMMIT"); }
    void rollback() override { command("ROLLBACK"); }

private:
    // Sends a statement; its results are read from the connection returned, a row at a time. With
    // `preparedKey`, the statement is prepared on the server the first time (an extra round trip)
    // and run by name from then on; the key it is kept under is returned there.
    PGconn* send(const ParsedSql& sql, const QVector<BoundParam>& params, QByteArray* preparedKey = nullptr) {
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
        } else if (!PQsendQueryParams(conn, text.constData(), n, types.data(), values.data(), nullptr,
                                      nullptr, 0)) {
            throw connectionFailure();
        }
        // Rows are taken one at a time as they arrive: libpq's memory for a row serves the next one,
        // instead of the whole result being held twice (libpq's and ours).
        PQsetSingleRowMode(conn);
        return conn;
    }

    // The server's name of a prepared statement: the text with its parameter types. A statement
    // the server refuses raises the error it would have raised when run. Null when a host's
    // connection already holds as many of the library's statements as it keeps: the statement then
    // runs unprepared (the host's own prepared statements are never dropped).
    const QByteArray* preparedName(PGconn* conn, const QByteArray& text, const std::vector<Oid>& types,
                                   QByteArray& key) {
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
        ResultGuard guard{
            PQprepare(conn, name.constData(), text.constData(), int(types.size()), types.data())};
        if (!guard.result) throw connectionFailure();
        if (failed(guard.result)) throw errorOf(guard.result);
        return &*prepared_.insert(key, name);
    }

    // Names unique in the process and in this load of the library, so that engines sharing a host's
    // connection, or a library loaded again on it, never meet another's statement.
    static const QByteArray& preparedPrefix() {
        static const QByteArray prefix =
            "kavro_cf_" + QByteArray::number(QRandomGenerator::global()->generate(), 36) + '_';
        return prefix;
    }
    static QAtomicInteger<quint64>& preparedCount() {
        static QAtomicInteger<quint64> count;
        return count;
    }

    // The statements this engine prepared on a host's connection, dropped when the engine goes: the
    // connection stays the host's. Only while it is idle: inside the host's transaction a failure
    // would cost the host its transaction, so they are left (a few names that nothing will use).
    void dropPreparedFromHost() noexcept {
        PGconn* conn = handleOf(host_);
        if (prepared_.isEmpty() || !conn || conn != preparedOn_ || PQbackendPID(conn) != preparedBackend_ ||
            PQstatus(conn) != CONNECTION_OK || PQtransactionStatus(conn) != PQTRANS_IDLE)
            return;
        QByteArray drop;
        for (const QByteArray& name : std::as_const(prepared_)) drop += "DEALLOCATE " + name + ';';
        PQclear(PQexec(conn, drop.constData()));
    }

    void command(const char* text) {
        settle();
        ResultGuard guard{PQexec(connection(), text)};
        if (!guard.result) throw connectionFailure();
        if (failed(guard.result)) throw errorOf(guard.result);
    }

    static void drain(PGconn* conn) {
        while (PGresult* result = PQgetResult(conn)) PQclear(result);
    }

    static bool failed(PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        return status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR || status == PGRES_BAD_RESPONSE;
    }

    // The columns of a result table.
    static void describe(PGresult* result, ResultSet& rs, std::vector<Oid>& types) {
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
        bool first(ResultSet& rs, int maxRows) {
            read(rs.rows, maxRows, -1, &rs);
            if (engine_) return false;
            if (error_) throw takeError();
            return true;
        }

        bool fetch(QVector<QVector<Value>>& rows, int maxRows, int waitMs) override {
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

        // Reads everything left into the buffer: the connection is free afterwards.
        void readAll() { read(buffered_, std::numeric_limits<int>::max(), -1, nullptr); }

        // Leaves the connection free without reading the rest: the server is asked to stop the
        // statement and what it still sends is dropped.
        void stop() {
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

        void detach() {
            if (engine_ && engine_->pending_ == this) engine_->pending_ = nullptr;
            engine_ = nullptr;
        }

    private:
        Error takeError() {
            Error e = std::move(*error_);
            error_.reset();
            return e;
        }

        // Waits until the connection has something to read, at most until the deadline.
        static bool waitReadable(PGconn* conn, std::chrono::steady_clock::time_point deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd{PQsocket(conn), POLLIN, 0};
            return ::poll(&fd, 1, static_cast<int>(std::max<qint64>(left.count(), 0))) != 0;
        }

        // Reads up to maxRows rows into out, waiting for the server at most waitMs (-1: without
        // limit). At the end of the result the stream lets go of the connection and keeps the
        // statement's error for the caller.
        void read(QVector<QVector<Value>>& out, int maxRows, int waitMs, ResultSet* head) {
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
                error_ =
                    head && !any ? engine_->connectionFailure()
                                 : Error(QStringLiteral("A leitura das linhas foi interrompida: a conexão "
                                                        "foi usada por outro comando antes do fim."));
            detach();
        }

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
    void settle() {
        if (pending_) pending_->readAll();
    }

    // The connection's handle as it is now (nullptr when a borrowed one was closed).
    PGconn* handle() const { return own_ ? own_ : handleOf(host_); }

    // Reads every result of the statement sent, row by row; an error is raised once the connection
    // is free again.
    ResultSet collectRows(PGconn* conn) {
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

    Error errorOf(PGresult* result) {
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

    PGconn* connection() {
        if (own_) {
            if (PQstatus(own_) != CONNECTION_OK) throw connectionFailure();
            return own_;
        }
        PGconn* conn = handleOf(host_);
        if (!conn) throw closedConnection();
        return conn;
    }

    // What went wrong with the connection itself: closed (08003), broken (08006), or the driver's
    // own report while the connection stands.
    Error connectionFailure() const {
        PGconn* conn = own_ ? own_ : handleOf(host_);
        if (!conn) return closedConnection();
        const QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        qCCritical(log::db).noquote() << "the database connection failed:"
                                      << (text.isEmpty() ? closedConnectionText() : text);
        if (PQstatus(conn) != CONNECTION_OK) return lostConnection(text);
        return Error(text.isEmpty() ? closedConnectionText() : text);
    }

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

// ---------------------------------------------------------------------------------------------
// Any other Qt driver

QMetaType metaTypeFor(FieldType type) {
    if (isTextType(type)) return QMetaType::fromType<QString>();
    if (isIntegerType(type))
        return type == FieldType::LargeInt ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>();
    if (isFloatType(type)) return QMetaType::fromType<double>();
    if (type == FieldType::Boolean) return QMetaType::fromType<bool>();
    if (type == FieldType::Date) return QMetaType::fromType<QDate>();
    if (isDateType(type)) return QMetaType::fromType<QDateTime>();
    return QMetaType::fromType<QString>();
}

QVariant qtValue(const BoundParam& p) {
    const FieldType type = p.type == FieldType::Unknown ? fieldTypeOfValue(p.value) : p.type;
    if (p.value.isNullOrEmpty()) return QVariant(metaTypeFor(type));
    const Value& v = p.value;
    if (isTextType(type)) return v.toString();
    if (isIntegerType(type))
        return type == FieldType::LargeInt ? QVariant(qlonglong(v.toInt64())) : QVariant(v.toInt());
    if (isFloatType(type)) return v.toDouble();
    if (type == FieldType::Boolean) return v.toBool();
    if (type == FieldType::Date) return toQDate(v.toDateTime());
    if (isDateType(type)) return toQDateTime(v.toDateTime());
    return v.toString();
}

FieldType fieldTypeForMeta(const QMetaType& meta) {
    switch (meta.id()) {
        case QMetaType::Bool:
            return FieldType::Boolean;
        case QMetaType::Short:
        case QMetaType::UShort:
            return FieldType::SmallInt;
        case QMetaType::Int:
        case QMetaType::UInt:
            return FieldType::Integer;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return FieldType::LargeInt;
        case QMetaType::Double:
        case QMetaType::Float:
            return FieldType::Float;
        case QMetaType::QDate:
            return FieldType::Date;
        case QMetaType::QTime:
            return FieldType::Time;
        case QMetaType::QDateTime:
            return FieldType::DateTime;
        case QMetaType::QByteArray:
            return FieldType::Blob;
        default:
            return FieldType::String;
    }
}

Value valueOf(const QVariant& v, FieldType type) {
    if (v.isNull()) return Value::null();
    switch (type) {
        case FieldType::Boolean:
            return Value::fromBool(v.toBool());
        case FieldType::SmallInt:
            return Value::fromSmallInt(static_cast<qint16>(v.toInt()));
        case FieldType::Integer:
            return Value::fromInt(v.toInt());
        case FieldType::LargeInt:
            return Value::fromInt64(v.toLongLong());
        case FieldType::Float:
            return Value::fromDouble(v.toDouble());
        case FieldType::Date:
            return Value::fromDate(toTDateTime(v.toDate()));
        case FieldType::Time:
            return Value::fromDateTime(toTDateTime(QDateTime(QDate(1899, 12, 30), v.toTime())));
        case FieldType::DateTime:
            return Value::fromDateTime(toTDateTime(v.toDateTime()));
        default:
            return Value::fromString(v.toString());
    }
}

class QtEngine final : public Engine {
public:
    // ownedName: the name of a connection of its own, removed with the engine; empty when borrowed.
    explicit QtEngine(QSqlDatabase db, QString ownedName = {})
        : db_(std::move(db)), ownedName_(std::move(ownedName)) {}
    ~QtEngine() override {
        if (ownedName_.isEmpty()) return;
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(ownedName_);
    }
    bool healthy() const override { return db_.isOpen(); }

    ResultSet execute(const ParsedSql& sql, const QVector<BoundParam>& params) override {
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        const QString text = sql.render([](int index) { return QStringLiteral(":P%1").arg(index + 1); });
        if (!q.prepare(text)) throw errorOf(q.lastError());
        for (int i = 0; i < params.size(); ++i) {
            if (params.at(i).isList)
                throw Error(QStringLiteral("Parameter '%1': this driver binds no lists of values")
                                .arg(params.at(i).name));
            q.bindValue(QStringLiteral(":P%1").arg(i + 1), qtValue(params.at(i)));
        }
        if (!q.exec()) throw errorOf(q.lastError());
        ResultSet rs;
        rs.hasRows = q.isSelect();
        if (rs.hasRows) {
            const QSqlRecord rec = q.record();
            for (int c = 0; c < rec.count(); ++c) {
                const QSqlField f = rec.field(c);
                rs.columns.append(
                    ColumnInfo{f.name(), fieldTypeForMeta(f.metaType()), f.length() > 0 ? f.length() : 0});
            }
            while (q.next()) {
                QVector<Value> row;
                for (int c = 0; c < rs.columns.size(); ++c)
                    row.append(valueOf(q.value(c), rs.columns.at(c).type));
                rs.rows.append(std::move(row));
            }
        } else {
            rs.rowsAffected = q.numRowsAffected();
        }
        return rs;
    }

    void begin() override {
        if (!db_.transaction()) throw errorOf(db_.lastError());
    }
    void commit() override {
        if (!db_.commit()) throw errorOf(db_.lastError());
    }
    void rollback() override {
        if (!db_.rollback()) throw errorOf(db_.lastError());
    }

private:
    static Error errorOf(const QSqlError& e) {
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        return Error(text, e.nativeErrorCode());
    }

    QSqlDatabase db_;
    QString ownedName_;
};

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

std::unique_ptr<Engine> openQt(const ConnectionParams& params) {
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("platform_db_%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(params.driver, name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(QStringLiteral("Database driver '%1' is not available").arg(params.driver));
        }
        db.setHostName(params.hostName);
        if (params.port > 0) db.setPort(params.port);
        db.setDatabaseName(params.databaseName);
        db.setUserName(params.userName);
        db.setPassword(params.password);
        db.setConnectOptions(params.options.join(QLatin1Char(';')));
        if (db.open()) return std::make_unique<QtEngine>(db, name);
        const QSqlError e = db.lastError();
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw Error(text, e.nativeErrorCode());
    }
}

}  // namespace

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

std::unique_ptr<Engine> createQtEngine(const QSqlDatabase& connection) {
    if (!connection.isOpen()) throw Error(QStringLiteral("Database connection is not open"));
    return std::make_unique<QtEngine>(connection);
}

}  // namespace platform
