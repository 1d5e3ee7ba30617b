// Number pictures: formatFloat on any picture, value and separators, and formatGeneral.
//
// Properties: the text grows at most linearly with the picture (two characters per picture
// character and a bounded rest for the sign, the integer digits beyond the picture's positions and
// the exponent); not-a-number and infinities give NAN, INF and -INF; a picture of zeros with a
// decimal point ("000.00") gives the value rounded to its decimals, read back within half a unit of
// the last place; the general format reads back as the value to 15 significant digits.

#include <fuzzer/FuzzedDataProvider.h>
#include <QByteArray>
#include <cmath>
#include <cstdlib>

#include "fuzz_check.h"
#include "platform/db/number_format.h"

namespace {

QChar separator(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            return QChar();
        case 1:
            return QLatin1Char('.');
        case 2:
            return QLatin1Char(',');
        case 3:
            return QChar(0x00A0);
        default:
            return QChar(in.ConsumeIntegral<char16_t>());
    }
}

// The value as the picture of zeros wrote it, or NaN when the text is no such number.
double readBack(QString text, QChar decimalSeparator) {
    if (text.count(decimalSeparator) > 1) return NAN;
    text.replace(decimalSeparator, QLatin1Char('.'));
    const QByteArray latin = text.toLatin1();
    char* end = nullptr;
    const double v = std::strtod(latin.constData(), &end);
    return end == latin.constData() + latin.size() ? v : NAN;
}

void anyPicture(FuzzedDataProvider& in) {
    const QChar decimal = separator(in);
    const QChar thousands = separator(in);
    const double value = in.ConsumeFloatingPoint<double>();
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const QString picture = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QString out = platform::formatFloat(picture, value, decimal, thousands);
    if (std::isnan(value)) FUZZ_CHECK(out == QLatin1String("NAN"), picture, out);
    if (std::isinf(value)) FUZZ_CHECK(out == (value > 0 ? QLatin1String("INF") : QLatin1String("-INF")), out);
    FUZZ_CHECK(out.size() <= 2 * picture.size() + 64, picture, out);
}

void zerosPicture(FuzzedDataProvider& in) {
    const int integers = in.ConsumeIntegralInRange(1, 16);
    const int decimals = in.ConsumeIntegralInRange(0, 6);
    const bool comma = in.ConsumeBool();
    double value = in.ConsumeFloatingPointInRange<double>(-1e12, 1e12);
    if (in.ConsumeBool()) value = std::round(value * 1000) / 1000;  // halves and exact decimals
    QString picture(integers, QLatin1Char('0'));
    if (decimals > 0) picture += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    const QChar decimalSeparator = comma ? QLatin1Char(',') : QLatin1Char('.');
    const QString out = platform::formatFloat(picture, value, decimalSeparator, QChar());
    const qsizetype point = out.indexOf(decimalSeparator);
    FUZZ_CHECK(decimals == 0 ? point < 0 : out.size() - point - 1 == decimals, picture, out);
    const qsizetype digitsBefore =
        (point < 0 ? out.size() : point) - (out.startsWith(QLatin1Char('-')) ? 1 : 0);
    FUZZ_CHECK(digitsBefore >= integers, picture, out);
    const double back = readBack(out, decimalSeparator);
    const double unit = std::pow(10.0, -decimals);
    FUZZ_CHECK(std::fabs(back - value) <= unit / 2 + std::fabs(value) * 1e-15, picture, out,
               QString::number(value, 'g', 17));
    if (back == 0) FUZZ_CHECK(!out.startsWith(QLatin1Char('-')), picture, out);
}

void general(FuzzedDataProvider& in) {
    const double value = in.ConsumeFloatingPoint<double>();
    const QString out = platform::formatGeneral(value, QChar());
    if (!std::isfinite(value)) return;
    FUZZ_CHECK(out.size() <= 24, out);
    const double back = readBack(out, QLatin1Char('.'));
    const QByteArray fifteen = QByteArray::number(value, 'g', 15);
    FUZZ_CHECK(back == std::strtod(fifteen.constData(), nullptr), out, QString::number(value, 'g', 17));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            zerosPicture(in);
            break;
        case 1:
            general(in);
            break;
        default:
            anyPicture(in);
    }
    return 0;
}
