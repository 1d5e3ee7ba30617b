#include <QtTest>

#include <cmath>
#include <limits>

#include "platform/db/number_format.h"
#include "platform/db/value.h"

using namespace platform;

namespace {

const QChar kPoint = QLatin1Char('.');
const QChar kComma = QLatin1Char(',');

void row(const char* name, const QString& picture, double value, const QString& expected,
         QChar decimal = kPoint, QChar thousands = kComma) {
    QTest::newRow(name) << picture << value << decimal << thousands << expected;
}

}  // namespace

class TstNumberFormat : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        FormatSettings::useSystemNumberLocale();
    }

    void formats_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<double>("value");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QChar>("thousands");
        QTest::addColumn<QString>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();

        // Box numbers: zero-padded, and digits beyond the picture's positions are kept.
        row("box 8 digits", QStringLiteral("00000000"), 42, QStringLiteral("00000042"));
        row("box longer than picture", QStringLiteral("00000000"), 123456789, QStringLiteral("123456789"));
        row("box 6 digits overflows", QStringLiteral("000000"), 1234567, QStringLiteral("1234567"));
        row("factory code 7", QStringLiteral("000"), 7, QStringLiteral("007"));
        row("factory code 1234", QStringLiteral("000"), 1234, QStringLiteral("1234"));
        row("single-quoted prefix", QStringLiteral("'CX'000000"), 123, QStringLiteral("CX000123"));
        row("double-quoted prefix", QStringLiteral("\"CX\"000000"), 123, QStringLiteral("CX000123"));
        row("plain letters are text", QStringLiteral("CX000000"), 123, QStringLiteral("CX000123"));
        // Extra digits come out at the first digit position, after the text before it.
        row("prefix then overflow", QStringLiteral("'CX'000000"), 1234567, QStringLiteral("CX1234567"));

        // "#": a digit or nothing; the leftmost "0" makes every position right of it show.
        row("hashes on zero", QStringLiteral("###"), 0, QString());
        row("hashes on 5", QStringLiteral("###"), 5, QStringLiteral("5"));
        row("hashes then zero on zero", QStringLiteral("##0"), 0, QStringLiteral("0"));
        row("hash inside the zero range", QStringLiteral("#0#0"), 5, QStringLiteral("005"));
        row("hashes with decimals on 0.5", QStringLiteral("#.##"), 0.5, QStringLiteral(".5"));
        row("hashes with decimals on 1234", QStringLiteral("#.##"), 1234, QStringLiteral("1234"));
        row("hashes with decimals on zero", QStringLiteral("#.##"), 0, QString());
        row("hash on a value rounding to zero", QStringLiteral("#"), 0.4, QString());

        // Decimals and rounding, half away from zero on the double's own value.
        row("0.5 rounds up", QStringLiteral("0"), 0.5, QStringLiteral("1"));
        row("1.5 rounds up", QStringLiteral("0"), 1.5, QStringLiteral("2"));
        row("2.5 rounds up, not to even", QStringLiteral("0"), 2.5, QStringLiteral("3"));
        row("-2.5 rounds away from zero", QStringLiteral("0"), -2.5, QStringLiteral("-3"));
        row("fixed decimals on 1234", QStringLiteral("0.00"), 1234, QStringLiteral("1234.00"));
        row("fixed decimals on 0.5", QStringLiteral("0.00"), 0.5, QStringLiteral("0.50"));
        row("exact tie 1.125", QStringLiteral("0.00"), 1.125, QStringLiteral("1.13"));
        row("exact tie -1.125", QStringLiteral("0.00"), -1.125, QStringLiteral("-1.13"));
        // The double nearest 1.005 is 1.00499999999999989..., the one nearest 2.675 is 2.67499999...
        row("1.005 is below the tie", QStringLiteral("0.00"), 1.005, QStringLiteral("1.00"));
        row("2.675 is below the tie", QStringLiteral("0.00"), 2.675, QStringLiteral("2.67"));
        row("1.0051 rounds up", QStringLiteral("0.00"), 1.0051, QStringLiteral("1.01"));
        row("rounding carries into a new digit", QStringLiteral("0.00"), 9.999, QStringLiteral("10.00"));
        row("padded both sides", QStringLiteral("000.000"), 22.22, QStringLiteral("022.220"));
        row("optional digits round", QStringLiteral("###.###"), 12.3456, QStringLiteral("12.346"));
        row("hash decimal dropped when zero", QStringLiteral("0.0#"), 1.5, QStringLiteral("1.5"));
        row("hash decimal shown", QStringLiteral("0.0#"), 1.25, QStringLiteral("1.25"));
        row("rightmost zero forces decimals", QStringLiteral("0.#0"), 1, QStringLiteral("1.00"));
        row("second point ignored", QStringLiteral("0.0.0"), 1.25, QStringLiteral("1.25"));
        row("no integer position keeps integer digits", QStringLiteral(".00"), 12.5, QStringLiteral("12.50"));
        row("comma decimal separator", QStringLiteral("0.00"), 3.5, QStringLiteral("3,50"), kComma, kPoint);

        // Thousands separators: any comma before the point, placement and count do not matter.
        row("thousands 1234", QStringLiteral("#,##0.00"), 1234, QStringLiteral("1,234.00"));
        row("thousands below one", QStringLiteral("#,##0.00"), 0.5, QStringLiteral("0.50"));
        row("thousands brazilian", QStringLiteral("#,##0.00"), 1234567.891, QStringLiteral("1.234.567,89"),
            kComma, kPoint);
        row("thousands after rounding up", QStringLiteral("#,##0"), 999.5, QStringLiteral("1,000"));
        row("comma between hashes", QStringLiteral("#,#.#"), 1234567, QStringLiteral("1,234,567"));
        row("comma between zeros", QStringLiteral("0,0.0"), 1234567, QStringLiteral("1,234,567.0"));
        row("extra commas ignored", QStringLiteral("#,,##0"), 1234567, QStringLiteral("1,234,567"));
        row("forced zeros are grouped too", QStringLiteral("0,000"), 5, QStringLiteral("0,005"));
        row("comma after the point ignored", QStringLiteral("0.00,"), 1234.5, QStringLiteral("1234.50"));
        row("no group separator available", QStringLiteral("#,##0.00"), 1234.5, QStringLiteral("1234.50"),
            kPoint, QChar());

        // Scientific notation: significant digits from the positions, exponent digits from the zeros.
        row("E+ on 1234", QStringLiteral("0.000E+00"), 1234, QStringLiteral("1.234E+03"));
        row("E+ on -1234", QStringLiteral("0.000E+00"), -1234, QStringLiteral("-1.234E+03"));
        row("E+ on 0.5", QStringLiteral("0.000E+00"), 0.5, QStringLiteral("5.000E-01"));
        row("E+ on zero", QStringLiteral("0.000E+00"), 0, QStringLiteral("0.000E+00"));
        row("E- on 1234", QStringLiteral("#.###E-0"), 1234, QStringLiteral("1.234E3"));
        row("E- on 0.5", QStringLiteral("#.###E-0"), 0.5, QStringLiteral("5E-1"));
        row("E- on zero", QStringLiteral("#.###E-0"), 0, QStringLiteral("0E0"));
        row("E+ two exponent digits", QStringLiteral("0.00E+00"), 1234567, QStringLiteral("1.23E+06"));
        row("E+ one exponent digit", QStringLiteral("0.00E+0"), 1234567, QStringLiteral("1.23E+6"));
        row("four integer positions", QStringLiteral("0000.00E+00"), 2222.22, QStringLiteral("2222.22E+00"));
        row("two integer positions", QStringLiteral("00.0E+0"), 2222.22, QStringLiteral("22.2E+2"));
        row("E- small value rounded", QStringLiteral("0.###E-0"), 0.000123456, QStringLiteral("1.235E-4"));
        row("mantissa carry", QStringLiteral("0.00E+00"), 9.999, QStringLiteral("1.00E+01"));
        row("lower-case e and comma decimal", QStringLiteral("0.0e-00"), 1234, QStringLiteral("1,2e03"),
            kComma, kPoint);
        row("at most four exponent digits", QStringLiteral("0E+00000"), 5, QStringLiteral("5E+0000"));

        // Sections: positive;negative;zero.
        row("negative section", QStringLiteral("#,##0.00;(#,##0.00)"), -1234, QStringLiteral("(1,234.00)"));
        row("two sections zero uses first", QStringLiteral("#,##0.00;(#,##0.00)"), 0, QStringLiteral("0.00"));
        row("zero section", QStringLiteral("#,##0.00;;Zero"), 0, QStringLiteral("Zero"));
        row("empty negative section", QStringLiteral("#,##0.00;;Zero"), -1234, QStringLiteral("-1,234.00"));
        row("rounds to zero uses zero section", QStringLiteral("0;(0);'zero'"), 0.4, QStringLiteral("zero"));
        row("negative rounds to zero uses zero section", QStringLiteral("0;(0);'zero'"), -0.4,
            QStringLiteral("zero"));
        row("negative rounds to zero without zero section", QStringLiteral("0;(0)"), -0.4,
            QStringLiteral("0"));
        row("never minus zero", QStringLiteral("0.0"), -0.04, QStringLiteral("0.0"));
        row("empty zero section", QStringLiteral("0;(0);"), 0, QStringLiteral("0"));
        row("empty positive section is general", QStringLiteral(";(0)"), 5, QStringLiteral("5"));
        row("empty positive section, negative value", QStringLiteral(";(0)"), -5, QStringLiteral("(5)"));
        row("fourth section ignored, negative", QStringLiteral("0;[0];<0>;'x'"), -5, QStringLiteral("[5]"));
        row("fourth section ignored, zero", QStringLiteral("0;[0];<0>;'x'"), 0, QStringLiteral("<0>"));
        row("semicolon inside quotes", QStringLiteral("'a;b'0"), 5, QStringLiteral("a;b5"));

        // Negatives: one section gets a leading minus, before any text.
        row("negative whole", QStringLiteral("0"), -1234, QStringLiteral("-1234"));
        row("minus before text", QStringLiteral("'R$ '#,##0.00"), -1234.5, QStringLiteral("-R$ 1.234,50"),
            kComma, kPoint);
        row("tiny negative", QStringLiteral("0.00"), -0.001, QStringLiteral("0.00"));

        // Text stays where it stands among the digit positions.
        row("dash between digits", QStringLiteral("00-00"), 12345, QStringLiteral("123-45"));
        row("dash padded", QStringLiteral("000-000"), 42, QStringLiteral("000-042"));
        row("phone-like picture", QStringLiteral("(00) 0000-0000"), 1133334444,
            QStringLiteral("(11) 3333-4444"));
        row("overflow inside brackets", QStringLiteral("(00)"), 1234, QStringLiteral("(1234)"));
        row("unit after digits", QStringLiteral("0 'kg'"), 12, QStringLiteral("12 kg"));
        row("double-quoted unit", QStringLiteral("0.00 \"un\""), 1.5, QStringLiteral("1.50 un"));
        row("letter E without sign is text", QStringLiteral("LOTE 0"), 5, QStringLiteral("LOTE 5"));
        row("decimal separator goes with the decimals", QStringLiteral("0'x'.00"), 1.5,
            QStringLiteral("1x.50"));
        row("other quote inside quotes", QStringLiteral("'a\"b'0"), 5, QStringLiteral("a\"b5"));
        row("open quote runs to the end", QStringLiteral("0'abc"), 5, QStringLiteral("5abc"));
        row("open quote takes the semicolon", QStringLiteral("0'a;(0)"), -5, QStringLiteral("-5a;(0)"));
        row("no digit position shows only text", QStringLiteral("'n/a'"), 5, QStringLiteral("n/a"));

        // Empty picture and values too large for a fixed picture: the general format.
        row("empty picture", QString(), 1234, QStringLiteral("1234"));
        row("empty picture negative", QString(), -1234, QStringLiteral("-1234"));
        row("empty picture decimal", QString(), 0.5, QStringLiteral("0,5"), kComma, kPoint);
        row("empty picture zero", QString(), 0, QStringLiteral("0"));
        row("empty picture large", QString(), 1e20, QStringLiteral("1E20"));
        row("empty picture small", QString(), 0.00001, QStringLiteral("1E-5"));
        row("empty picture 15 digits", QString(), 1.0 / 3, QStringLiteral("0.333333333333333"));
        row("18 integer digits fixed", QStringLiteral("0"), 123456789012345678.0,
            QStringLiteral("123456789012345680"));
        row("19 integer digits general", QStringLiteral("0"), 1e18, QStringLiteral("1E18"));
        row("19 integer digits scientific", QStringLiteral("0.0E+0"), 1e18, QStringLiteral("1.0E+18"));

        // Not a number and infinities, whatever the picture.
        row("NaN", QStringLiteral("0.00"), nan, QStringLiteral("NAN"));
        row("NaN empty picture", QString(), nan, QStringLiteral("NAN"));
        row("infinity", QStringLiteral("0"), inf, QStringLiteral("INF"));
        row("minus infinity with negative section", QStringLiteral("0;(0)"), -inf, QStringLiteral("-INF"));
    }
    void formats() {
        QFETCH(QString, picture);
        QFETCH(double, value);
        QFETCH(QChar, decimal);
        QFETCH(QChar, thousands);
        QFETCH(QString, expected);
        QCOMPARE(formatFloat(picture, value, decimal, thousands), expected);
    }

    void usesTheLibrarySeparators() {
        const QLocale system = QLocale::system();
        const QChar systemGroup = system.groupSeparator().isEmpty() ? QChar() : system.groupSeparator().at(0);
        QCOMPARE(FormatSettings::thousandsSeparator(), systemGroup);
        QCOMPARE(
            formatFloat(QStringLiteral("#,##0.00"), 1234.5),
            formatFloat(QStringLiteral("#,##0.00"), 1234.5, FormatSettings::decimalSeparator(), systemGroup));

        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(formatFloat(QStringLiteral("#,##0.00"), 1234567.891), QStringLiteral("1.234.567,89"));
        QCOMPARE(formatFloat(QString(), 0.25), QStringLiteral("0,25"));
        FormatSettings::setNumberLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(formatFloat(QStringLiteral("#,##0.00"), 1234567.891), QStringLiteral("1,234,567.89"));
        QCOMPARE(FormatSettings::formatFloat(0.25), QStringLiteral("0.25"));
    }

    // Any picture text, with any value, comes back without failing, in linear size.
    void anyPictureIsSafe_data() {
        QTest::addColumn<QString>("picture");
        QTest::newRow("many zeros") << QString(200000, QLatin1Char('0'));
        QTest::newRow("many decimals") << QStringLiteral("0.") + QString(200000, QLatin1Char('#'));
        QTest::newRow("many grouped zeros") << QStringLiteral(",") + QString(200000, QLatin1Char('0'));
        QTest::newRow("many scientific positions")
            << QString(5000, QLatin1Char('0')) + QStringLiteral("E+00");
        QTest::newRow("many quotes") << QString(10001, QLatin1Char('\''));
        QTest::newRow("many sections") << QString(10000, QLatin1Char(';'));
        QTest::newRow("many exponent pairs") << QStringLiteral("0E+").repeated(5000);
        QTest::newRow("trailing E") << QStringLiteral("0E");
        QTest::newRow("trailing E+") << QStringLiteral("0e-");
        QTest::newRow("only separators") << QStringLiteral(".,.,;,.;.");
        QTest::newRow("surrogates and nulls")
            << QString::fromUtf8("0\xF0\x9F\x93\xA6.0") + QChar(0) + QChar(0xD800);
        QRandomGenerator random(20260315);  // fixed seed: the same pictures on every run
        const QString alphabet = QStringLiteral("0#.,;'\"Ee+-x ");
        for (int n = 0; n < 300; ++n) {
            QString picture;
            const int length = random.bounded(1, 40);
            for (int k = 0; k < length; ++k) picture += alphabet.at(random.bounded(alphabet.size()));
            QTest::newRow(qPrintable(QStringLiteral("random %1").arg(n))) << picture;
        }
    }
    void anyPictureIsSafe() {
        QFETCH(QString, picture);
        const double values[] = {0.0,
                                 -0.0,
                                 1.0,
                                 -1.0,
                                 0.5,
                                 123456789.987654321,
                                 -0.000123,
                                 1e18,
                                 -1e300,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::denorm_min(),
                                 -std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()};
        for (const double value : values) {
            const QString text = formatFloat(picture, value, kComma, kPoint);
            // Every position shows at most a digit and a separator; the value adds at most its
            // 18 integer digits with separators, a sign, and an exponent or the general format.
            QVERIFY2(text.size() <= 2 * picture.size() + 64,
                     qPrintable(QStringLiteral("%1 characters for %2").arg(text.size()).arg(value)));
        }
        if (picture.size() == 200000 && picture.at(0) == QLatin1Char('0'))
            QCOMPARE(formatFloat(picture, 42, kComma, kPoint).size(), picture.size());
    }
};

QTEST_GUILESS_MAIN(TstNumberFormat)
#include "tst_number_format.moc"
