#include "platform/db/value.h"

#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/db/calendar.h"
#include "platform/db/errors.h"

namespace platform {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
const QDate kDayZero(1899, 12, 30);

struct Settings {
    QMutex mutex;
    QString shortDatePattern = QStringLiteral("dd/mm/yyyy");
    std::optional<QLocale> numberLocale;
};

Settings& settings() {
    static Settings s;
    return s;
}

QString pad(int v, int width) {
    return QString::number(v).rightJustified(width, QLatin1Char('0'));
}

// Formats a date with the classic pattern letters: d/dd day, m/mm month, yy/yyyy year; other
// characters are copied; text in double or single quotes is literal.
QString formatWithPattern(const QDate& date, const QString& pattern) {
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i).toLower();
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == c) ++run;
        if (c == QLatin1Char('d')) {
            out += run >= 2 ? pad(date.day(), 2) : QString::number(date.day());
        } else if (c == QLatin1Char('m')) {
            out += run >= 2 ? pad(date.month(), 2) : QString::number(date.month());
        } else if (c == QLatin1Char('y')) {
            out += run >= 3 ? pad(date.year(), 4) : pad(date.year() % 100, 2);
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = pattern.indexOf(pattern.at(i), i + 1);
            const int stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        } else {
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

[[noreturn]] void conversionError(VarType from, const QString& to) {
    throw Error(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(varTypeName(from), to));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TDateTime

TDateTime toTDateTime(const QDate& date) {
    return static_cast<double>(kDayZero.daysTo(date));
}

TDateTime toTDateTime(const QDateTime& dateTime) {
    const qint64 days = kDayZero.daysTo(dateTime.date());
    const double fraction = static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<TDateTime> toTDateTime(int year, int month, int day, qint64 msecs) {
    // Days from the civil date (proleptic Gregorian calendar, year 0 is 1 BC) in eras of 400 years.
    if (month < 1 || month > 12 || day < 1 || msecs < 0) return std::nullopt;
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    auto civilDays = [](qint64 y, qint64 m, qint64 d) {
        y -= m <= 2;
        const qint64 era = (y >= 0 ? y : y - 399) / 400;
        const qint64 yoe = y - era * 400;
        const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    qint64 days = civilDays(year, month, day) - civilDays(1899, 12, 30) + msecs / kMsPerDay;
    const qint64 ms = msecs % kMsPerDay;
    const double fraction = static_cast<double>(ms) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

namespace {

// The whole days of a value and its time of day in milliseconds, rounded; false when the value
// is too large (or no number) for a date.
bool split(TDateTime value, qint64* days, qint64* ms) {
    if (!(std::fabs(value) < 1e15)) return false;
    double whole = std::trunc(value);
    *ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    if (*ms >= kMsPerDay) {  // rounding reached the next midnight
        *ms -= kMsPerDay;
        whole += 1;
    }
    *days = static_cast<qint64>(whole);
    return true;
}

}  // namespace

QDateTime toQDateTime(TDateTime value) {
    qint64 days = 0, ms = 0;
    if (!split(value, &days, &ms)) return {};
    return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// The date needs no time zone: only a QDateTime does.
QDate toQDate(TDateTime value) {
    qint64 days = 0, ms = 0;
    if (!split(value, &days, &ms)) return {};
    return kDayZero.addDays(days);
}

TDateTime dateOf(TDateTime value) {
    qint64 days = 0, ms = 0;
    if (!split(value, &days, &ms)) return 0;
    return static_cast<double>(days);
}

// ---------------------------------------------------------------------------------------------
// FormatSettings

QString FormatSettings::shortDatePattern() {
    QMutexLocker lock(&settings().mutex);
    return settings().shortDatePattern;
}

void FormatSettings::setShortDatePattern(const QString& pattern) {
    QMutexLocker lock(&settings().mutex);
    settings().shortDatePattern = pattern;
}

QLocale FormatSettings::numberLocale() {
    {
        QMutexLocker lock(&settings().mutex);
        if (settings().numberLocale) return *settings().numberLocale;
    }
    return QLocale::system();
}

void FormatSettings::setNumberLocale(const QLocale& locale) {
    QMutexLocker lock(&settings().mutex);
    settings().numberLocale = locale;
}

void FormatSettings::useSystemNumberLocale() {
    QMutexLocker lock(&settings().mutex);
    settings().numberLocale.reset();
}

QChar FormatSettings::decimalSeparator() {
    const QString point = numberLocale().decimalPoint();
    return point.size() == 1 ? point.at(0) : QLatin1Char('.');
}

QChar FormatSettings::thousandsSeparator() {
    const QString group = numberLocale().groupSeparator();
    return group.isEmpty() ? QChar() : group.at(0);
}

QString FormatSettings::formatDate(TDateTime value) {
    return formatWithPattern(toQDate(value), shortDatePattern());
}

QString FormatSettings::formatDateTime(TDateTime value) {
    // The fields alone: a date and a time of day need no time zone (a QDateTime would ask for one).
    qint64 days = 0, ms = 0;
    const bool valid = split(value, &days, &ms);
    QString out = formatWithPattern(valid ? kDayZero.addDays(days) : QDate(), shortDatePattern());
    const QTime t = valid ? QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)) : QTime();
    if (t.msecsSinceStartOfDay() != 0)
        out += QLatin1Char(' ') + pad(t.hour(), 2) + QLatin1Char(':') + pad(t.minute(), 2) +
               QLatin1Char(':') + pad(t.second(), 2);
    return out;
}

QString FormatSettings::formatFloat(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // 15 significant digits hide the binary noise of a double (0.1 + 0.2 is 0.3); the shortest fixed
    // form of that value has no exponent.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    QString text = QLocale::c().toString(rounded, 'f', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), decimalSeparator());
    return text;
}

bool FormatSettings::parseDateTime(const QString& text, TDateTime* out) {
    const QString pattern = shortDatePattern().toLower();
    // Order of day, month and year in the pattern.
    const int pd = pattern.indexOf(QLatin1Char('d'));
    const int pm = pattern.indexOf(QLatin1Char('m'));
    const int py = pattern.indexOf(QLatin1Char('y'));
    if (pd < 0 || pm < 0 || py < 0) return false;
    QChar separator = QLatin1Char('/');
    for (const QChar c : pattern)
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    const QString sep = QRegularExpression::escape(QString(separator));
    const QRegularExpression re(
        QStringLiteral(
            R"(^\s*(\d{1,4})%1(\d{1,2})%1(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d{1,3}))?)?)?\s*$)")
            .arg(sep));
    const auto m = re.match(text);
    if (!m.hasMatch()) return false;
    int parts[3] = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
    int order[3] = {pd, pm, py};
    // rank of each field in the pattern
    auto rank = [&](int pos) { return (pos > order[0]) + (pos > order[1]) + (pos > order[2]); };
    const int day = parts[rank(pd)];
    const int month = parts[rank(pm)];
    int year = parts[rank(py)];
    if (m.captured(rank(py) + 1).size() <= 2) year += year < 50 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid()) return false;
    QTime time(0, 0);
    if (m.capturedLength(4) > 0) {
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3) ms += QLatin1Char('0');
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
        if (!time.isValid()) return false;
    }
    *out = toTDateTime(QDateTime(date, time));
    return true;
}

bool FormatSettings::parseFloat(const QString& text, double* out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (const QChar c : t)
        if (c.isLetter()) return false;  // an exponent, "nan", "inf": no number a user types
    bool ok = false;
    const double v = numberLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Value

QString varTypeName(VarType type) {
    switch (type) {
        case VarType::Empty:
            return QStringLiteral("Empty");
        case VarType::Null:
            return QStringLiteral("Null");
        case VarType::Boolean:
            return QStringLiteral("Boolean");
        case VarType::SmallInt:
            return QStringLiteral("SmallInt");
        case VarType::Integer:
            return QStringLiteral("Integer");
        case VarType::Int64:
            return QStringLiteral("Int64");
        case VarType::Byte:
            return QStringLiteral("Byte");
        case VarType::Word:
            return QStringLiteral("Word");
        case VarType::LongWord:
            return QStringLiteral("LongWord");
        case VarType::Single:
            return QStringLiteral("Single");
        case VarType::Double:
            return QStringLiteral("Double");
        case VarType::Currency:
            return QStringLiteral("Currency");
        case VarType::String:
            return QStringLiteral("String");
        case VarType::WideString:
            return QStringLiteral("WideString");
        case VarType::Date:
            return QStringLiteral("Date");
        case VarType::DateTime:
            return QStringLiteral("DateTime");
    }
    return QStringLiteral("Unknown");
}

Value Value::null() {
    Value v;
    v.type_ = VarType::Null;
    return v;
}

#define PLATFORM_VALUE_FACTORY(NAME, CTYPE, KIND, STORE) \
    Value Value::NAME(CTYPE v) {                         \
        Value r;                                         \
        r.type_ = VarType::KIND;                         \
        r.data_ = STORE;                                 \
        return r;                                        \
    }

PLATFORM_VALUE_FACTORY(fromBool, bool, Boolean, v)
PLATFORM_VALUE_FACTORY(fromSmallInt, qint16, SmallInt, static_cast<qint64>(v))
PLATFORM_VALUE_FACTORY(fromInt, qint32, Integer, static_cast<qint64>(v))
PLATFORM_VALUE_FACTORY(fromInt64, qint64, Int64, v)
PLATFORM_VALUE_FACTORY(fromByte, quint8, Byte, static_cast<quint64>(v))
PLATFORM_VALUE_FACTORY(fromWord, quint16, Word, static_cast<quint64>(v))
PLATFORM_VALUE_FACTORY(fromLongWord, quint32, LongWord, static_cast<quint64>(v))
PLATFORM_VALUE_FACTORY(fromSingle, float, Single, static_cast<double>(v))
PLATFORM_VALUE_FACTORY(fromDouble, double, Double, v)
PLATFORM_VALUE_FACTORY(fromCurrency, double, Currency, std::round(v * 10000.0) / 10000.0)
PLATFORM_VALUE_FACTORY(fromString, const QString&, String, v)
PLATFORM_VALUE_FACTORY(fromWideString, const QString&, WideString, v)
PLATFORM_VALUE_FACTORY(fromDate, TDateTime, Date, dateOf(v))
PLATFORM_VALUE_FACTORY(fromDateTime, TDateTime, DateTime, v)

#undef PLATFORM_VALUE_FACTORY

bool Value::isNumeric() const {
    switch (type_) {
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Int64:
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
            return true;
        default:
            return false;
    }
}

QString Value::toString() const {
    switch (type_) {
        case VarType::Empty:
        case VarType::Null:
            return {};
        case VarType::Boolean:
            return std::get<bool>(data_) ? QStringLiteral("True") : QStringLiteral("False");
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Int64:
            return QString::number(std::get<qint64>(data_));
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
            return QString::number(std::get<quint64>(data_));
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
            return FormatSettings::formatFloat(std::get<double>(data_));
        case VarType::String:
        case VarType::WideString:
            return std::get<QString>(data_);
        case VarType::Date:
            return FormatSettings::formatDate(std::get<double>(data_));
        case VarType::DateTime:
            return FormatSettings::formatDateTime(std::get<double>(data_));
    }
    return {};
}

double Value::toDouble() const {
    switch (type_) {
        case VarType::Empty:
        case VarType::Null:
            return 0;
        case VarType::Boolean:
            return std::get<bool>(data_) ? 1 : 0;
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Int64:
            return static_cast<double>(std::get<qint64>(data_));
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
            return static_cast<double>(std::get<quint64>(data_));
        case VarType::Single:
        case VarType::Double:
        case VarType::Currency:
        case VarType::Date:
        case VarType::DateTime:
            return std::get<double>(data_);
        case VarType::String:
        case VarType::WideString: {
            double v = 0;
            if (!FormatSettings::parseFloat(std::get<QString>(data_), &v))
                conversionError(type_, QStringLiteral("Double"));
            return v;
        }
    }
    return 0;
}

qint64 Value::toInt64() const {
    switch (type_) {
        case VarType::SmallInt:
        case VarType::Integer:
        case VarType::Int64:
            return std::get<qint64>(data_);
        case VarType::Byte:
        case VarType::Word:
        case VarType::LongWord:
            return static_cast<qint64>(std::get<quint64>(data_));
        case VarType::String:
        case VarType::WideString: {
            // A text is a whole number or no integer at all: "2,5" is never rounded to 2.
            const QString text = std::get<QString>(data_).trimmed();
            bool ok = false;
            const qint64 v = text.toLongLong(&ok);
            if (ok) return v;
            const qint64 w = FormatSettings::numberLocale().toLongLong(text, &ok);
            if (ok) return w;
            double d = 0;
            if (!FormatSettings::parseFloat(text, &d) || d != std::trunc(d))
                conversionError(type_, QStringLiteral("Int64"));
            break;
        }
        default:
            break;
    }
    const double d = toDouble();
    const double r = std::nearbyint(d);
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        conversionError(type_, QStringLiteral("Int64"));
    return static_cast<qint64>(r);
}

qint32 Value::toInt() const {
    const qint64 v = toInt64();
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        conversionError(type_, QStringLiteral("Integer"));
    return static_cast<qint32>(v);
}

bool Value::toBool() const {
    switch (type_) {
        case VarType::Boolean:
            return std::get<bool>(data_);
        case VarType::String:
        case VarType::WideString: {
            const QString s = std::get<QString>(data_).trimmed().toLower();
            if (s == QLatin1String("true")) return true;
            if (s == QLatin1String("false")) return false;
            return toDouble() != 0;
        }
        default:
            return toDouble() != 0;
    }
}

TDateTime Value::toDateTime() const {
    if (isText()) {
        TDateTime v = 0;
        if (!FormatSettings::parseDateTime(std::get<QString>(data_), &v))
            conversionError(type_, QStringLiteral("Date"));
        return v;
    }
    return toDouble();
}

bool Value::operator==(const Value& other) const {
    if (type_ == other.type_) return data_ == other.data_;
    if (isNullOrEmpty() || other.isNullOrEmpty()) return false;
    if (isText() && other.isText()) return std::get<QString>(data_) == std::get<QString>(other.data_);
    if ((isNumeric() || isDate()) && (other.isNumeric() || other.isDate()))
        return toDouble() == other.toDouble();
    return false;
}

}  // namespace platform
