#include <QtTest>
#include <cmath>

#include "platform/db/calendar.h"
#include "platform/db/errors.h"
#include "platform/db/value.h"

using namespace platform;

class TstValue : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        FormatSettings::useSystemNumberLocale();
        FormatSettings::setShortDatePattern(QStringLiteral("dd/mm/yyyy"));
    }

    void dateTimeConversion_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::newRow("day zero") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("noon of day one") << 1.5 << QDateTime(QDate(1899, 12, 31), QTime(12, 0));
        QTest::newRow("before day zero keeps the time as fraction")
            << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        QTest::newRow("long before") << -36522.75 << QDateTime(QDate(1800, 1, 1), QTime(18, 0));
        QTest::newRow("millisecond") << (46371.0 + 37872.345 / 86400.0)
                                     << QDateTime(QDate(2026, 12, 15), QTime(10, 31, 12, 345));
        QTest::newRow("last millisecond of a day")
            << (46371.0 + 86399.999 / 86400.0) << QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59, 999));
    }
    void dateTimeConversion() {
        QFETCH(double, days);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(toQDateTime(days), dateTime);
        QCOMPARE(toTDateTime(dateTime), days);
        QCOMPARE(toQDateTime(toTDateTime(dateTime)), dateTime);  // exact both ways
    }

    // Calendar fields to a day count by arithmetic: every day of eight centuries against QDate, the
    // time of day and its carry into the next day, and dates that do not exist.
    void calendarFieldsEveryDay() {
        const QDate zero(1899, 12, 30);
        for (QDate d(1600, 1, 1); d.year() < 2400; d = d.addDays(1)) {
            const auto v = toTDateTime(d.year(), d.month(), d.day(), 0);
            QVERIFY2(v && *v == double(zero.daysTo(d)), qPrintable(d.toString(Qt::ISODate)));
        }
    }
    void calendarFields_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QDateTime>("expected");  // invalid: no such date
        QTest::newRow("day zero") << 1899 << 12 << 30 << qint64(0)
                                  << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("before day zero")
            << 1899 << 12 << 29 << qint64(6 * 3600000) << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
        QTest::newRow("millisecond") << 2026 << 12 << 15 << qint64(37872345)
                                     << QDateTime(QDate(2026, 12, 15), QTime(10, 31, 12, 345));
        QTest::newRow("midnight carries")
            << 2026 << 12 << 31 << qint64(86400000) << QDateTime(QDate(2027, 1, 1), QTime(0, 0));
        QTest::newRow("year one") << 1 << 1 << 1 << qint64(0) << QDateTime(QDate(1, 1, 1), QTime(0, 0));
        QTest::newRow("last day") << 9999 << 12 << 31 << qint64(86399999)
                                  << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
        QTest::newRow("29 February 2000")
            << 2000 << 2 << 29 << qint64(0) << QDateTime(QDate(2000, 2, 29), QTime(0, 0));
        QTest::newRow("29 February 1900") << 1900 << 2 << 29 << qint64(0) << QDateTime();
        QTest::newRow("31 April") << 2026 << 4 << 31 << qint64(0) << QDateTime();
        QTest::newRow("month 13") << 2026 << 13 << 1 << qint64(0) << QDateTime();
        QTest::newRow("day 0") << 2026 << 1 << 0 << qint64(0) << QDateTime();
    }
    void calendarFields() {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(qint64, msecs);
        QFETCH(QDateTime, expected);
        const auto v = toTDateTime(year, month, day, msecs);
        QCOMPARE(v.has_value(), expected.isValid());
        if (v) QCOMPARE(*v, toTDateTime(expected));
    }

    // The date of a value, and the value's date, need no time zone: the same in any zone.
    void dateOfAValue_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QDate>("date");
        QTest::newRow("noon") << 46371.5 << QDate(2026, 12, 15);
        QTest::newRow("last millisecond rounds to the next day")
            << (46371.0 + 86399.9996 / 86400.0) << QDate(2026, 12, 16);
        QTest::newRow("before day zero") << -1.25 << QDate(1899, 12, 29);
        QTest::newRow("no number") << std::nan("") << QDate();
        QTest::newRow("too large") << 1e300 << QDate();
    }
    void dateOfAValue() {
        QFETCH(double, value);
        QFETCH(QDate, date);
        QCOMPARE(toQDate(value), date);
        QCOMPARE(dateOf(value), date.isValid() ? toTDateTime(date) : 0.0);
        QCOMPARE(toQDateTime(value).date(), date);
    }

    void textForms() {
        const TDateTime d = toTDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        QCOMPARE(Value::fromDate(d).toString(), QStringLiteral("05/03/2026"));
        QCOMPARE(Value::fromDateTime(d + 0.5).toString(), QStringLiteral("05/03/2026 12:00:00"));
        QCOMPARE(Value::fromDateTime(d).toString(), QStringLiteral("05/03/2026"));
        FormatSettings::setShortDatePattern(QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(Value::fromDate(d).toString(), QStringLiteral("2026-03-05"));
        FormatSettings::setShortDatePattern(QStringLiteral("dd/mm/yyyy"));

        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(Value::fromDouble(12.5).toString(), QStringLiteral("12,5"));
        QCOMPARE(Value::fromDouble(0.1).toString(), QStringLiteral("0,1"));
        QCOMPARE(Value::fromDouble(3).toString(), QStringLiteral("3"));
        QCOMPARE(Value::fromCurrency(1.23456).toString(), QStringLiteral("1,2346"));
        QCOMPARE(Value::fromString(QStringLiteral("12,5")).toDouble(), 12.5);
        FormatSettings::setNumberLocale(QLocale::c());
        QCOMPARE(Value::fromDouble(12.5).toString(), QStringLiteral("12.5"));
        QCOMPARE(Value::fromInt64(Q_INT64_C(9007199254740993)).toString(),
                 QStringLiteral("9007199254740993"));
        QCOMPARE(Value::fromBool(true).toString(), QStringLiteral("True"));
        QCOMPARE(Value::null().toString(), QString());
    }

    // Numbers as the workstation writes them: read with its separators, shown without an exponent.
    void numbersInTheWorkstationsConventions_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        const QString br = QStringLiteral("pt_BR"), c = QStringLiteral("C");
        QTest::newRow("pt_BR decimal comma") << br << "2,5" << true << 2.5;
        QTest::newRow("pt_BR thousands") << br << "1.500" << true << 1500.0;
        QTest::newRow("pt_BR thousands and decimals") << br << "1.500,25" << true << 1500.25;
        QTest::newRow("pt_BR negative") << br << "-3,75" << true << -3.75;
        QTest::newRow("pt_BR blanks around") << br << " 7 " << true << 7.0;
        QTest::newRow("pt_BR point is no decimal separator") << br << "1.5" << false << 0.0;
        QTest::newRow("pt_BR letters") << br << "abc" << false << 0.0;
        QTest::newRow("pt_BR digits then a letter") << br << "12a" << false << 0.0;
        QTest::newRow("pt_BR statement") << br << "1; drop table x" << false << 0.0;
        QTest::newRow("pt_BR exponent") << br << "1e3" << false << 0.0;
        QTest::newRow("pt_BR not a number") << br << "nan" << false << 0.0;
        QTest::newRow("pt_BR infinity") << br << "inf" << false << 0.0;
        QTest::newRow("pt_BR empty") << br << "" << false << 0.0;
        QTest::newRow("C decimal point") << c << "2.5" << true << 2.5;
        QTest::newRow("C comma is no decimal separator") << c << "2,5" << false << 0.0;
        QTest::newRow("C thousands") << c << "1,500" << true << 1500.0;
    }
    void numbersInTheWorkstationsConventions() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        FormatSettings::setNumberLocale(QLocale(locale));
        double read = -1;
        QCOMPARE(FormatSettings::parseFloat(text, &read), number);
        if (number) QCOMPARE(read, value);
        if (number) {
            QCOMPARE(Value::fromString(text).toDouble(), value);
        } else {
            QVERIFY_THROWS_EXCEPTION(Error, Value::fromString(text).toDouble());
        }
    }

    void numbersShownWithoutExponent_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("brazil");
        QTest::addColumn<QString>("c");
        QTest::newRow("tiny") << 1e-5 << "0,00001"
                              << "0.00001";
        QTest::newRow("huge") << 1e20 << "100000000000000000000"
                              << "100000000000000000000";
        QTest::newRow("binary noise hidden") << (0.1 + 0.2) << "0,3"
                                             << "0.3";
        QTest::newRow("no group separators") << 1500.25 << "1500,25"
                                             << "1500.25";
        QTest::newRow("negative") << -2.5 << "-2,5"
                                  << "-2.5";
        QTest::newRow("whole") << 12.0 << "12"
                               << "12";
    }
    void numbersShownWithoutExponent() {
        QFETCH(double, value);
        QFETCH(QString, brazil);
        QFETCH(QString, c);
        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(FormatSettings::formatFloat(value), brazil);
        double back = 0;
        QVERIFY(FormatSettings::parseFloat(brazil, &back));  // what is shown reads back
        QCOMPARE(back, QString::number(value, 'g', 15).toDouble());
        FormatSettings::setNumberLocale(QLocale::c());
        QCOMPARE(FormatSettings::formatFloat(value), c);
    }

    void parsesDatesWithThePattern() {
        TDateTime v = 0;
        QVERIFY(FormatSettings::parseDateTime(QStringLiteral("15/12/2026"), &v));
        QCOMPARE(toQDateTime(v), QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QVERIFY(FormatSettings::parseDateTime(QStringLiteral("15/12/2026 08:30:05"), &v));
        QCOMPARE(toQDateTime(v), QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5)));
        QVERIFY(!FormatSettings::parseDateTime(QStringLiteral("31/02/2026"), &v));
        QVERIFY(!FormatSettings::parseDateTime(QStringLiteral("ontem"), &v));
    }

    void conversionsThatFailRaise_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("empty") << QString();
        QTest::newRow("two separators") << QStringLiteral("1.2.3");
    }
    void conversionsThatFailRaise() {
        QFETCH(QString, text);
        try {
            Value::fromString(text).toDouble();
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QLatin1String("String")) &&
                         e.message().contains(QLatin1String("Double")),
                     qPrintable(e.message()));
        }
        QVERIFY_THROWS_EXCEPTION(Error, Value::fromString(text).toDateTime());
    }

    void integerConversions() {
        QCOMPARE(Value::fromDouble(2.5).toInt(), 2);  // banker's rounding, as the classic conversion
        QCOMPARE(Value::fromDouble(3.5).toInt(), 4);
        QCOMPARE(Value::fromString(QStringLiteral(" 42 ")).toInt(), 42);
        FormatSettings::setNumberLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QCOMPARE(Value::fromString(QStringLiteral("1.500")).toInt(), 1500);
        QVERIFY_THROWS_EXCEPTION(Error, Value::fromString(QStringLiteral("2,5")).toInt());  // never rounded
        QVERIFY_THROWS_EXCEPTION(Error, Value::fromString(QStringLiteral("1.5")).toInt());
        QVERIFY_THROWS_EXCEPTION(Error, Value::fromInt64(Q_INT64_C(5000000000)).toInt());
        QCOMPARE(Value::null().toInt(), 0);
    }

    void kindsAndEquality() {
        QVERIFY(Value().isEmpty());
        QVERIFY(Value::null().isNull());
        QVERIFY(Value::fromInt(3) == Value::fromDouble(3.0));
        QVERIFY(Value::fromString(QStringLiteral("a")) == Value::fromWideString(QStringLiteral("a")));
        QVERIFY(Value::null() != Value::fromInt(0));
        QCOMPARE(Value::fromDate(10.75).toDouble(), 10.0);  // a date value has no time
    }
};

QTEST_GUILESS_MAIN(TstValue)
#include "tst_value.moc"
