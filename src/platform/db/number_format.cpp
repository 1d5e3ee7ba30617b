#include "platform/db/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <QStringView>

#include "platform/db/value.h"

namespace platform {

namespace {

// Significant digits taken from the binary value before rounding to the picture.
constexpr int kMaxPrecision = 18;
// Integer digits beyond which a fixed picture gives way to the general format.
constexpr qint64 kMaxIntegerDigits = 18;
// Exponent digits a picture may ask for at most.
constexpr int kMaxExponentDigits = 4;

bool isQuote(QChar c) {
    return c == QLatin1Char('\'') || c == QLatin1Char('"');
}

// Where the quoted text that opens at `open` ends: the index of its closing quote, or `end` when
// the quote is left open. Looks no further than `end`.
qsizetype quoteClose(const QString& text, qsizetype open, qsizetype end) {
    const qsizetype close = QStringView(text).mid(open + 1, end - open - 1).indexOf(text.at(open));
    return close < 0 ? end : open + 1 + close;
}

// Index just after the quoted text that opens at `open`.
qsizetype afterQuoted(const QString& text, qsizetype open, qsizetype end) {
    return std::min(quoteClose(text, open, end) + 1, end);
}

struct Section {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool isEmpty() const { return end <= begin; }
};

// The first three sections of a picture: positive, negative, zero. Missing ones are empty.
struct Sections {
    Section part[3];
};

Sections splitSections(const QString& picture) {
    Sections s;
    int count = 0;
    qsizetype begin = 0;
    qsizetype i = 0;
    const qsizetype size = picture.size();
    while (i < size && count < 2) {
        const QChar c = picture.at(i);
        if (isQuote(c)) {
            i = afterQuoted(picture, i, size);
        } else if (c == QLatin1Char(';')) {
            s.part[count++] = Section{begin, i};
            begin = ++i;
        } else {
            ++i;
        }
    }
    // The last section runs to the next ";" outside quotes, or to the end.
    qsizetype end = i;
    while (end < size && picture.at(end) != QLatin1Char(';')) {
        end = isQuote(picture.at(end)) ? afterQuoted(picture, end, size) : end + 1;
    }
    s.part[count] = Section{begin, end};
    return s;
}

// What a section asks for.
struct Layout {
    qsizetype positions = 0;      // digit positions ("0" and "#")
    qsizetype integer = 0;        // of which before the decimal point
    qsizetype forcedInteger = 0;  // integer places always shown
    qsizetype forcedDecimals = 0;
    bool thousands = false;
    qsizetype exponentAt = -1;   // where the exponent pair stands (-1: not scientific)
    qsizetype exponentEnd = -1;  // just after the pair and its zeros
    int exponentDigits = 0;
    bool scientific() const { return exponentAt >= 0; }
};

bool isSign(QChar c) {
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool isExponentLetter(QChar c) {
    return c == QLatin1Char('E') || c == QLatin1Char('e');
}

Layout scanSection(const QString& picture, Section section) {
    Layout l;
    bool point = false;
    qsizetype firstZero = -1;
    qsizetype lastZero = -1;
    qsizetype i = section.begin;
    while (i < section.end) {
        const QChar c = picture.at(i);
        if (isQuote(c)) {
            i = afterQuoted(picture, i, section.end);
            continue;
        }
        if (c == QLatin1Char('#')) {
            ++l.positions;
        } else if (c == QLatin1Char('0')) {
            if (firstZero < 0) firstZero = l.positions;
            lastZero = l.positions;
            ++l.positions;
        } else if (c == QLatin1Char('.')) {
            if (!point) l.integer = l.positions;
            point = true;
        } else if (c == QLatin1Char(',')) {
            if (!point) l.thousands = true;
        } else if (isExponentLetter(c) && !l.scientific() && i + 1 < section.end &&
                   isSign(picture.at(i + 1))) {
            l.exponentAt = i;
            qsizetype j = i + 2;
            while (j < section.end && picture.at(j) == QLatin1Char('0')) ++j;
            l.exponentDigits = static_cast<int>(std::min<qsizetype>(j - (i + 2), kMaxExponentDigits));
            l.exponentEnd = j;
            i = j;
            continue;
        }
        ++i;
    }
    if (!point) l.integer = l.positions;
    if (firstZero >= 0 && firstZero < l.integer) l.forcedInteger = l.integer - firstZero;
    if (lastZero >= l.integer) l.forcedDecimals = lastZero + 1 - l.integer;
    return l;
}

// A non-negative value as decimal digits: digits[0] stands for 10^exponent. No digits: zero.
struct Decimal {
    std::string digits;
    qint64 exponent = 0;

    bool isZero() const { return digits.empty(); }

    char digitAt(qint64 power) const {
        const qint64 index = exponent - power;
        return index >= 0 && index < static_cast<qint64>(digits.size()) ? digits[static_cast<size_t>(index)]
                                                                        : '0';
    }

    // Keeps the first `keep` digits, rounding half away from zero.
    void roundTo(qint64 keep) {
        if (keep >= static_cast<qint64>(digits.size())) return;
        if (keep < 0) {
            digits.clear();
            return;
        }
        const bool up = digits[static_cast<size_t>(keep)] >= '5';
        digits.resize(static_cast<size_t>(keep));
        if (up) {
            auto it = digits.rbegin();
            while (it != digits.rend() && *it == '9') *it++ = '0';
            if (it == digits.rend()) {
                digits.insert(digits.begin(), '1');
                ++exponent;
            } else {
                ++*it;
            }
        }
        trim();
    }

    void trim() {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
    }
};

// The first kMaxPrecision significant digits of a finite non-negative value.
Decimal decompose(double magnitude) {
    Decimal d;
    if (magnitude == 0) return d;
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                                 kMaxPrecision - 1);
    const std::string text(buffer, r.ptr);  // d.ddddde+xx
    const size_t e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits += text[i];
    const char* exponent = buffer + e + 1;
    if (*exponent == '+') ++exponent;
    long long value = 0;
    std::from_chars(exponent, r.ptr, value);
    d.exponent = value;
    d.trim();
    return d;
}

struct Formatted {
    QString text;
    bool roundedToZero = false;
    bool tooLarge = false;  // more integer digits than a fixed picture takes
};

// Writes a non-negative value with one section.
Formatted formatSection(const QString& picture, Section section, double magnitude, QChar decimalSeparator,
                        QChar thousandsSeparator) {
    const Layout l = scanSection(picture, section);
    Decimal d = decompose(magnitude);
    Formatted f;
    qint64 exponent = 0;  // the value of a scientific exponent
    qint64 integerDigits = 0;
    if (l.scientific()) {
        d.roundTo(std::clamp<qint64>(l.positions, 1, kMaxPrecision));
        if (!d.isZero()) exponent = d.exponent + 1 - l.integer;
        // The mantissa's first digit goes to the first integer position.
        d.exponent = static_cast<qint64>(l.integer) - 1;
        integerDigits = l.integer;
    } else {
        d.roundTo(d.exponent + 1 + (l.positions - l.integer));
        if (!d.isZero()) integerDigits = std::max<qint64>(0, d.exponent + 1);
        if (integerDigits > kMaxIntegerDigits) {
            f.tooLarge = true;
            return f;
        }
    }
    f.roundedToZero = d.isZero();
    const qint64 shownDecimals =
        d.isZero() ? 0 : std::max<qint64>(0, static_cast<qint64>(d.digits.size()) - 1 - d.exponent);

    QString& out = f.text;
    bool decimalsStarted = false;
    auto putInteger = [&](qint64 place, QChar digit) {
        out += digit;
        if (l.thousands && !thousandsSeparator.isNull() && place > 1 && (place - 1) % 3 == 0)
            out += thousandsSeparator;
    };
    auto putDecimal = [&](QChar digit) {
        if (!decimalsStarted) out += decimalSeparator;
        decimalsStarted = true;
        out += digit;
    };
    auto digitAt = [&](qint64 power) { return QLatin1Char(d.digitAt(power)); };

    qsizetype position = 0;
    qsizetype i = section.begin;
    while (i < section.end) {
        const QChar c = picture.at(i);
        if (isQuote(c)) {
            const qsizetype close = quoteClose(picture, i, section.end);
            out += QStringView(picture).mid(i + 1, close - i - 1);
            i = std::min(close + 1, section.end);
            continue;
        }
        if (i == l.exponentAt) {
            out += c;
            const bool negative = exponent < 0;
            if (negative)
                out += QLatin1Char('-');
            else if (picture.at(i + 1) == QLatin1Char('+'))
                out += QLatin1Char('+');
            out += QString::number(negative ? -exponent : exponent)
                       .rightJustified(std::max(l.exponentDigits, 1), QLatin1Char('0'));
            i = l.exponentEnd;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (position == 0) {
                // Integer digits beyond the picture's positions come out at the first one.
                for (qint64 place = integerDigits; place > l.integer; --place)
                    putInteger(place, digitAt(place - 1));
            }
            if (position < l.integer) {
                const qint64 place = l.integer - position;
                if (place <= integerDigits)
                    putInteger(place, digitAt(place - 1));
                else if (place <= l.forcedInteger)
                    putInteger(place, QLatin1Char('0'));
            } else {
                const qint64 decimal = position - l.integer + 1;
                if (decimal <= l.forcedDecimals || decimal <= shownDecimals) putDecimal(digitAt(-decimal));
            }
            ++position;
        } else if (c != QLatin1Char('.') && c != QLatin1Char(',')) {
            out += c;
        }
        ++i;
    }
    return f;
}

}  // namespace

QString formatGeneral(double value, QChar decimalSeparator) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (decimalSeparator.isNull()) decimalSeparator = QLatin1Char('.');
    const QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = e < 0 ? text : text.left(e);
    mantissa.replace(QLatin1Char('.'), decimalSeparator);
    if (e < 0) return mantissa;
    QString exponent = text.mid(e + 1);
    if (exponent.startsWith(QLatin1Char('+'))) exponent.remove(0, 1);
    const bool negative = exponent.startsWith(QLatin1Char('-'));
    if (negative) exponent.remove(0, 1);
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0'))) exponent.remove(0, 1);
    return mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
}

QString formatFloat(const QString& picture, double value, QChar decimalSeparator, QChar thousandsSeparator) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (decimalSeparator.isNull()) decimalSeparator = QLatin1Char('.');

    const Sections sections = splitSections(picture);
    // An empty or missing negative or zero section means the first one.
    auto pick = [&](int kind) { return sections.part[kind].isEmpty() ? 0 : kind; };
    int used = pick(value > 0 ? 0 : value < 0 ? 1 : 2);
    if (sections.part[used].isEmpty()) return formatGeneral(value, decimalSeparator);

    Formatted f =
        formatSection(picture, sections.part[used], std::fabs(value), decimalSeparator, thousandsSeparator);
    if (f.tooLarge) return formatGeneral(value, decimalSeparator);
    if (f.roundedToZero && value != 0) {
        // Shown as zero, never as -0.
        used = pick(2);
        if (sections.part[used].isEmpty()) return formatGeneral(0, decimalSeparator);
        return formatSection(picture, sections.part[used], 0, decimalSeparator, thousandsSeparator).text;
    }
    if (used == 0 && value < 0) f.text.prepend(QLatin1Char('-'));
    return f.text;
}

QString formatFloat(const QString& picture, double value) {
    return formatFloat(picture, value, FormatSettings::decimalSeparator(),
                       FormatSettings::thousandsSeparator());
}

}  // namespace platform
