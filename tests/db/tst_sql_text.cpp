#include <QtTest>

#include "platform/db/sql_text.h"

using namespace platform;

class TstSqlText : public QObject {
    Q_OBJECT
private slots:
    void findsParameters_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("occurrences");
        QTest::newRow("plain") << "SELECT * FROM T WHERE A = :A AND B = :b_2" << QStringList{"A", "b_2"} << 2;
        QTest::newRow("name used twice, any case")
            << "SELECT :Chave, :CHAVE, :chave" << QStringList{"Chave"} << 3;
        QTest::newRow("numbered") << "SELECT X FROM T WHERE K = :1" << QStringList{"1"} << 1;
        QTest::newRow("literal") << "SELECT ':a', 'it''s :b' FROM T WHERE C = :c" << QStringList{"c"} << 1;
        QTest::newRow("quoted identifier") << "SELECT \"a:b\" FROM T WHERE X = :x" << QStringList{"x"} << 1;
        QTest::newRow("line comment")
            << "SELECT 1 -- :no, it's\nFROM T WHERE Y = :y" << QStringList{"y"} << 1;
        QTest::newRow("block comment") << "SELECT /*PRG# 0000*/ /* :no */ :z" << QStringList{"z"} << 1;
        QTest::newRow("cast") << "SELECT :v::numeric, x::text FROM T" << QStringList{"v"} << 1;
        QTest::newRow("assignment") << "BEGIN x := :p; END;" << QStringList{"p"} << 1;
        QTest::newRow("dollar quoted body")
            << "DO $body$ BEGIN PERFORM ':q'; x := 1; END $body$" << QStringList{} << 0;
        QTest::newRow("positional is not a dollar quote") << "SELECT $1, :w" << QStringList{"w"} << 1;
        QTest::newRow("double-quoted name") << "SELECT :\"Data Inicio\"" << QStringList{"Data Inicio"} << 1;
        QTest::newRow("colon alone") << "SELECT a : b" << QStringList{} << 0;
    }
    void findsParameters() {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QFETCH(int, occurrences);
        const ParsedSql p = parseSql(sql);
        QCOMPARE(p.names, names);
        QCOMPARE(p.refs.size(), occurrences);
    }

    void rendersPlaceholders() {
        const ParsedSql p = parseSql(QStringLiteral("SELECT ':a' x, :b, :a /* :c */, :B"));
        QCOMPARE(p.render([](int i) { return QStringLiteral("$%1").arg(i + 1); }),
                 QStringLiteral("SELECT ':a' x, $1, $2 /* :c */, $1"));
        // the numbered text, as a text parsed again (from the cache) gives it too
        for (int i = 0; i < 2; ++i)
            QCOMPARE(parseSql(QStringLiteral("SELECT 'ç' || :nome, :n1 + :NOME")).numbered,
                     QByteArray("SELECT '\xc3\xa7' || $1, $2 + $1"));
    }
};

QTEST_GUILESS_MAIN(TstSqlText)
#include "tst_sql_text.moc"
