#include <QtTest>

#include "platform/db/sql_text.h"
#include "platform/db/statements.h"

using namespace platform;

// The statement catalog holds every statement once per dialect, with the same parameters.
class TstCatalog : public QObject {
    Q_OBJECT

    static QStringList upperNames(const QStringList& names) {
        QStringList out;
        for (const QString& n : names) out << n.toUpper();
        out.sort();
        out.removeDuplicates();
        return out;
    }

private slots:
    void bothDialectsHoldTheSameStatements() {
        const QStringList pg = Statements::names(Dialect::postgres());
        const QStringList ora = Statements::names(Dialect::oracle());
        QVERIFY(!pg.isEmpty());
        for (const QString& n : pg)
            QVERIFY2(ora.contains(n), qPrintable(n + QStringLiteral(" has no Oracle text")));
        for (const QString& n : ora)
            QVERIFY2(pg.contains(n), qPrintable(n + QStringLiteral(" has no PostgreSQL text")));
    }

    void sameParameterNames_data() {
        QTest::addColumn<QString>("name");
        for (const QString& n : Statements::names(Dialect::postgres())) QTest::newRow(qPrintable(n)) << n;
    }
    void sameParameterNames() {
        QFETCH(QString, name);
        if (!Statements::exists(Dialect::oracle(), name)) QFAIL("missing in Oracle");
        const ParsedSql pg = parseSql(Statements::lines(Dialect::postgres(), name).join(QLatin1Char('\n')));
        const ParsedSql ora = parseSql(Statements::lines(Dialect::oracle(), name).join(QLatin1Char('\n')));
        QCOMPARE(upperNames(pg.names), upperNames(ora.names));
    }

    void unknownStatementRaises() {
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 Statements::lines(Dialect::postgres(), QStringLiteral("nao/existe")));
    }
};

QTEST_GUILESS_MAIN(TstCatalog)
#include "tst_catalog.moc"
