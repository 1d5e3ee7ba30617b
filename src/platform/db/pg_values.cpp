// PostgreSQL's text forms of values (pg_values.h), made and read without the C library's locale.

#include "platform/db/pg_values.h"

#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/db/calendar.h"
#include "platform/db/errors.h"

namespace platform {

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace platform
