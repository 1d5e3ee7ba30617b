#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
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
// default) and the workstation's number conventions (QLocale::system(): decimal and group
// separators). Every number the library reads from text typed by a user, or shows as text, goes
// through here.
class FormatSettings {
public:
    static QString shortDatePattern();
    static void setShortDatePattern(const QString& pattern);
    // The conventions numbers are read and written with: the workstation's, unless another locale
    // was chosen (a test, a setting).
    static QLocale numberLocale();
    static void setNumberLocale(const QLocale& locale);
    static void useSystemNumberLocale();
    static QChar decimalSeparator();
    // The group (thousands) separator of the number conventions; null when they have none.
    static QChar thousandsSeparator();

    static QString formatDate(TDateTime value);
    static QString formatDateTime(TDateTime value);  // date, then " hh:nn:ss" unless the time is 00:00:00
    // Up to 15 significant digits in the shortest form, the workstation's decimal separator, no group
    // separators and never an exponent (0.00001 is "0,00001" in Brazilian Portuguese).
    static QString formatFloat(double value);
    // Parses text written with the short date pattern, optionally followed by a time "hh:nn[:ss]".
    static bool parseDateTime(const QString& text, TDateTime* out);
    // Reads a number written with the number conventions: optional sign, digits, group separators
    // in their places, the decimal separator ("1.500,25" in Brazilian Portuguese). Blanks around it
    // are ignored; an exponent, NaN or infinity is no number.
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
