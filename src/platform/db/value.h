#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <variant>

namespace platform {

// Date and time as a day count since 30 December 1899 with the time of day as fraction.
// Before day 0 the integral part counts the days backwards and the fraction still adds the
// time of day: -1.25 is 29 December 1899 06:00.
using TDateTime = double;

TDateTime toTDateTime(const QDate& date);
TDateTime toTDateTime(const QDateTime& dateTime);  // wall-clock date and time, no zone conversion
QDateTime toQDateTime(TDateTime value);            // local wall-clock date and time, millisecond exact
QDate toQDate(TDateTime value);
TDateTime dateOf(TDateTime value);  // the whole day (time 00:00)

// Library-wide text conventions: the short date pattern (classic letters: d, m, y; "dd/mm/yyyy" by
// default) and the workstation's decimal and thousands separators.
class FormatSettings {
public:
    static QString shortDatePattern();
    static void setShortDatePattern(const QString& pattern);
    static QChar decimalSeparator();
    // Overrides the workstation's separator (null QChar = back to the workstation's).
    static void setDecimalSeparator(QChar separator);
    // The workstation's thousands (group) separator; null when it has none.
    static QChar thousandsSeparator();
    // Overrides the workstation's separator (null QChar = back to the workstation's).
    static void setThousandsSeparator(QChar separator);

    static QString formatDate(TDateTime value);
    static QString formatDateTime(TDateTime value);  // date, then " hh:nn:ss" unless the time is 00:00:00
    static QString formatFloat(double value);        // general format: 15 significant digits, shortest form
    // Parses text written with the short date pattern, optionally followed by a time "hh:nn[:ss]".
    static bool parseDateTime(const QString& text, TDateTime* out);
    static bool parseFloat(const QString& text, double* out);
};

// The kinds a variant value can hold.
enum class VarType {
    Empty,
    Null,
    Boolean,
    SmallInt,  // 16-bit
    Integer,   // 32-bit
    Int64,
    Byte,      // unsigned 8-bit
    Word,      // unsigned 16-bit
    LongWord,  // unsigned 32-bit
    Single,
    Double,
    Currency,  // fixed point, four decimals
    String,    // single-byte text
    WideString,
    Date,
    DateTime,
};

QString varTypeName(VarType type);

// A variant value as the data layer and the library's routines pass them around.
class Value {
public:
    Value() = default;  // Empty

    static Value null();
    static Value fromBool(bool v);
    static Value fromSmallInt(qint16 v);
    static Value fromInt(qint32 v);
    static Value fromInt64(qint64 v);
    static Value fromByte(quint8 v);
    static Value fromWord(quint16 v);
    static Value fromLongWord(quint32 v);
    static Value fromSingle(float v);
    static Value fromDouble(double v);
    static Value fromCurrency(double v);  // rounded to four decimals
    static Value fromString(const QString& v);
    static Value fromWideString(const QString& v);
    static Value fromDate(TDateTime v);  // the time part is dropped
    static Value fromDateTime(TDateTime v);

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isNullOrEmpty() const { return type_ == VarType::Empty || type_ == VarType::Null; }
    bool isNumeric() const;
    bool isText() const { return type_ == VarType::String || type_ == VarType::WideString; }
    bool isDate() const { return type_ == VarType::Date || type_ == VarType::DateTime; }

    // Conversions; a value that does not convert raises platform::Error naming both types.
    // Null and Empty convert to 0, false, an empty text and day 0.
    QString toString() const;  // the text form: short date pattern, workstation decimal separator
    bool toBool() const;
    qint32 toInt() const;
    qint64 toInt64() const;
    double toDouble() const;
    TDateTime toDateTime() const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    VarType type_ = VarType::Empty;
    std::variant<std::monostate, bool, qint64, quint64, double, QString> data_;
};

}  // namespace platform
