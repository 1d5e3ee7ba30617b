/*
 * Runs the data layer's queries, parameters, packet reading, cached updates, transactions,
 * prepared statements and stored procedures against a live PostgreSQL. Before each case, init()
 * creates a database, opens the host's connection on it and lets a Database component adopt that
 * connection; cleanup() takes them down in reverse. The cases build Query objects on the
 * component's alias, or on the one aliasFor() returns, and check results through fields and raised
 * errors. What really reached the tables is read through tdb, which works in a session of its own
 * and therefore sees committed data alone. Cases with a _data twin run once per row, with a fresh
 * database each time.
 */
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cmath>
#include <memory>
#include <thread>

#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/stored_proc.h"
#include "test_database.h"

using namespace platform;

// Data layer against the run's private PostgreSQL: every case works on a database of its own.
class TstQuery : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    // Registered as "Data_Base" while the cases ask for "data_base" or "DATA_BASE", so nearly
    // every case also depends on aliases being looked up without regard to case.
    std::unique_ptr<Database> db;
    // Stays null unless aliasFor() is asked for "own". It is a member so that the connection
    // outlives the queries a case creates on it.
    std::unique_ptr<Database> ownDb;
    // A QSqlDatabase is a shared handle, so this copy keeps the connection referenced until
    // cleanup() assigns an empty one.
    QSqlDatabase host;

    // The alias a case works on: the host's connection adopted ("adopted") or a connection of the
    // data layer's own ("own").
    QString aliasFor(const QString& connection) {
        // Nothing to set up here: init() has already made db adopt the host's connection under
        // this alias.
        if (connection == QLatin1String("adopted")) return QStringLiteral("data_base");
        ownDb = std::make_unique<Database>();
        ownDb->setDatabaseName(QStringLiteral("propria"));
        // The parameters have to be in place before open(): setParams() on a connected component
        // raises an error, as ownConnectionRunsAfterConnect shows.
        ownDb->setParams({QStringLiteral("SERVER NAME=") + tdb->connectionString()});
        ownDb->open();
        return QStringLiteral("propria");
    }

    // `total` numbered rows read in packets, the first `first` of them at open; the server makes
    // them as they are read (no sort), so a statement of many rows starts sending at once.
    static void openInPackets(Query& q, int total, int first = 100) {
        // Row r, counted from 0, holds N = r + 1, which is what verifyAllRows() checks. With a
        // total of 0 the series is empty and the statement returns no row at all.
        q.setSql({QStringLiteral(
            "SELECT n AS N, 'linha ' || n AS T FROM (SELECT generate_series(1, :total) AS n) s")});
        q.paramByName(QStringLiteral("total")).setAsInteger(total);
        // Set before open(), because open() itself reads the first packet: with the default of 100
        // and a total of 20000, recordCount() is 100 when this helper returns.
        q.setPacketRows(first);
        q.open();
    }

    // Every row read, in order, once.
    static void verifyAllRows(const Query& q, int total) {
        // A failed check leaves this helper and not the case that called it: QtTest records the
        // failure and the caller runs on. The same holds for the other helpers that use these
        // macros.
        QCOMPARE(q.recordCount(), total);
        // The position proves order and uniqueness together: row 0 must hold 1 and row 99 must
        // hold 100, so a lost, repeated or misplaced packet shows at the first wrong row.
        for (int r = 0; r < total; ++r)
            if (q.cell(r, 0).toInt() != r + 1)
                QFAIL(qPrintable(QStringLiteral("row %1 holds %2").arg(r).arg(q.cell(r, 0).toInt())));
    }

    // Whether the server still runs a statement whose text contains `part` (another session asks).
    bool serverRuns(const QString& part) {
        // The asking statement contains the searched text too, so its own backend is excluded or
        // the answer would be yes every time. Of '%%1%' arg() replaces just the %1, so SEM_FIM
        // gives LIKE '%SEM_FIM%'.
        return tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                          " AND pid <> pg_backend_pid() AND query LIKE '%%1%'")
                               .arg(part))
                   .toInt() > 0;
    }

    // The library's prepared statements the server keeps for the connection of `alias`.
    static int keptOn(const QString& alias) {
        // pg_prepared_statements lists the statements of the asking session alone, so the question
        // must go through the connection being examined. This query is not prepared and does not
        // add to the number it reports.
        Query count(alias);
        // An underscore matches any character in LIKE, hence the escapes. The C++ literal doubles
        // each backslash; the server receives one before each underscore.
        count.setSql({QStringLiteral(
            "SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'kavro\\_cf\\_%'")});
        count.open();
        return count.fieldAt(0).asInteger();
    }

    // Expects fn to raise platform::Error whose text contains `part`.
    template <typename Fn>
    static void expectError(Fn fn, const QString& part) {
        // Other exception types pass through to QtTest, so an unexpected kind of failure is not
        // mistaken for the expected one.
        try {
            fn();
        } catch (const Error& e) {
            // The comparison ignores case, so callers give a distinctive fragment. When it does
            // not match, the text actually raised becomes the failure message.
            QVERIFY2(e.message().contains(part, Qt::CaseInsensitive), qPrintable(e.message()));
            return;
        }
        // Reached when fn returned normally, which is a failure here: the return in the handler
        // keeps a matching error from getting this far.
        QFAIL(qPrintable(QStringLiteral("no error containing '%1'").arg(part)));
    }

private slots:
    // QtTest calls this before each case and again before each data row, so a case may create
    // tables such as item or t without clashing with another one. The order matters: the database
    // must exist before the host can connect to it, and the host must be connected before the
    // component adopts it.
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        host = tdb->open(QStringLiteral("host"));
        db = std::make_unique<Database>();
        // Mixed case on purpose of the lookups: the cases spell this alias in other ways and must
        // still find it.
        db->setDatabaseName(QStringLiteral("Data_Base"));
        db->adopt(host);
    }
    // Runs after a failed check as well. The components go first because they work on connections,
    // then the handle to the host's connection, and the database they all used goes last.
    void cleanup() {
        // Harmless in cases that used the adopted connection alone, where the pointer is null.
        ownDb.reset();
        db.reset();
        // Drops this object's reference to the connection before tdb is destroyed.
        host = QSqlDatabase();
        tdb.reset();
    }

    void typedNulls_data() {
        // The enumeration value travels as an int and is cast back to FieldType in the case.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("serverType");
        // The right-hand texts are the names pg_typeof() prints, so they must be written in
        // PostgreSQL's long form, such as "timestamp without time zone".
        QTest::newRow("text") << int(FieldType::String) << "text";
        QTest::newRow("small") << int(FieldType::SmallInt) << "smallint";
        QTest::newRow("integer") << int(FieldType::Integer) << "integer";
        QTest::newRow("64-bit") << int(FieldType::LargeInt) << "bigint";
        // Float and Currency both go out as numeric and not as a binary floating type, which is
        // what lets numbersTravelAsTheirShortestText expect exact decimals.
        QTest::newRow("float") << int(FieldType::Float) << "numeric";
        QTest::newRow("currency") << int(FieldType::Currency) << "numeric";
        QTest::newRow("boolean") << int(FieldType::Boolean) << "boolean";
        QTest::newRow("date") << int(FieldType::Date) << "date";
        QTest::newRow("date-time") << int(FieldType::DateTime) << "timestamp without time zone";
        QTest::newRow("time") << int(FieldType::Time) << "time without time zone";
    }
    void typedNulls() {
        QFETCH(int, type);
        QFETCH(QString, serverType);
        Query q(QStringLiteral("data_base"));
        // ":p IS NULL" alone gives the server no type to infer: the declared type must travel.
        q.setSql({QStringLiteral("SELECT :p IS NULL AS E_NULO, pg_typeof(:p)::text AS TIPO")});
        // A reference to the query's own parameter: the type is declared first and the value
        // cleared afterwards, and the NULL must keep the declared type.
        Param& p = q.paramByName(QStringLiteral("p"));
        p.setDataType(FieldType(type));
        p.clear();
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("E_NULO")).asBoolean(), true);
        // The server names the type it was given, so a LargeInt parameter must answer "bigint"
        // although its value is NULL.
        QCOMPARE(q.fieldByName(QStringLiteral("TIPO")).asString(), serverType);
    }

    // Sends one value of each kind through a parameter and reads it back as a column, checking the
    // type of some of the resulting fields as well as their values.
    void valuesRoundTrip() {
        Query q(QStringLiteral("data_base"));
        q.setSql(
            {QStringLiteral("SELECT :t AS T, :i AS I, :f AS F, :d AS D, :dt AS DT, :b AS B, :big AS BIG")});
        // 1850 lies before day zero of TDateTime (30 December 1899), so the day number is
        // negative, while the time of day 07:08:09.010 still has to survive the conversion both
        // ways.
        const TDateTime when = toTDateTime(QDateTime(QDate(1850, 6, 1), QTime(7, 8, 9, 10)));
        // A single quote, double quotes, a backslash and letters outside ASCII: each would come
        // back changed if the text were pasted into the statement without proper quoting or
        // encoding.
        q.paramByName(QStringLiteral("t")).setAsString(QStringLiteral("it's \"quoted\" \\ ção"));
        q.paramByName(QStringLiteral("i")).setAsInteger(-42);
        q.paramByName(QStringLiteral("f")).setAsFloat(0.1);
        // The same moment is given as a date and as a date-time. The date must come back without
        // its time, which is why D is compared with dateOf(when) and DT with the whole value.
        q.paramByName(QStringLiteral("d")).setAsDate(when);
        q.paramByName(QStringLiteral("dt")).setAsDateTime(when);
        q.paramByName(QStringLiteral("b")).setAsBoolean(true);
        // This is 2^53 + 1, the smallest positive whole number a double cannot hold: a detour
        // through floating point would return 9007199254740992.
        q.paramByName(QStringLiteral("big")).setAsLargeInt(Q_INT64_C(9007199254740993));
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("T")).asString(), QStringLiteral("it's \"quoted\" \\ ção"));
        QCOMPARE(q.fieldByName(QStringLiteral("I")).asInteger(), -42);
        // QCOMPARE allows a small relative difference between doubles, so this line does not prove
        // the last digit; the shortest-text case below does that by comparing texts.
        QCOMPARE(q.fieldByName(QStringLiteral("F")).asFloat(), 0.1);
        QCOMPARE(q.fieldByName(QStringLiteral("F")).dataType(), FieldType::Float);
        QCOMPARE(q.fieldByName(QStringLiteral("D")).dataType(), FieldType::Date);
        QCOMPARE(q.fieldByName(QStringLiteral("D")).asDateTime(), dateOf(when));
        QCOMPARE(q.fieldByName(QStringLiteral("DT")).dataType(), FieldType::DateTime);
        // Compared as QDateTime, in milliseconds, because the day fraction of a TDateTime is a
        // rounded binary number.
        QCOMPARE(toQDateTime(q.fieldByName(QStringLiteral("DT")).asDateTime()), toQDateTime(when));
        QCOMPARE(q.fieldByName(QStringLiteral("B")).asBoolean(), true);
        QCOMPARE(q.fieldByName(QStringLiteral("BIG")).asLargeInt(), Q_INT64_C(9007199254740993));
    }

    // A floating-point value travels as the shortest text that reads back as the same double: the
    // server's numeric holds exactly that, with no locale's separators and no digits lost or made up.
    void numbersTravelAsTheirShortestText_data() {
        // Each expected text is how the server's numeric prints the value, so exponents are
        // written out: 1e-7 becomes 0.0000001, and 1e21 becomes a 1 followed by 21 zeros.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("a tenth") << 0.1 << "0.1";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("grouping-sized") << 1234567.891 << "1234567.891";
        QTest::newRow("small") << 1e-7 << "0.0000001";
        QTest::newRow("large") << 1e21 << "1000000000000000000000";
        // The double next above 0.3. With 16 significant digits it would be written as 0.3 and
        // read back as a different value, so all 17 are needed.
        QTest::newRow("17 digits") << 0.30000000000000004 << "0.30000000000000004";
        QTest::newRow("whole") << 42.0 << "42";
        // A parameter lets NaN through, because numeric can hold it. Setting it into a number
        // field is refused, see numberFieldsRefuseNoNumbers.
        QTest::newRow("not a number") << std::nan("") << "NaN";
    }
    void numbersTravelAsTheirShortestText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        Query q(QStringLiteral("data_base"));
        // Turning the value into text on the server shows what arrived there, without the client's
        // own reading of numbers in between. The same value goes once alone and once as a list,
        // since lists are written as array text.
        q.setSql({QStringLiteral("SELECT CAST(:f AS text) AS T, CAST(CAST(:l AS numeric[]) AS text) AS L")});
        q.paramByName(QStringLiteral("f")).setAsFloat(value);
        q.paramByName(QStringLiteral("l"))
            .setList(FieldType::Float, {Value::fromDouble(value), Value::fromDouble(value)});
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("T")).asString(), text);
        // Two equal elements must print as, for instance, {0.1,0.1}, which also shows that the
        // separator between elements is not confused with part of a number.
        QCOMPARE(q.fieldByName(QStringLiteral("L")).asString(),
                 QLatin1Char('{') + text + QLatin1Char(',') + text + QLatin1Char('}'));
    }

    // A list reaches the server element by element as it was given: texts with quotes, backslashes,
    // braces, commas or the word NULL stay texts, an empty element is NULL, whole numbers stay whole.
    void listsTravelElementByElement() {
        Query q(QStringLiteral("data_base"));
        // The JSON form makes the elements visible one by one: an SQL NULL prints as null without
        // quotes, and the text NULL prints as "NULL" with them.
        q.setSql({QStringLiteral("SELECT array_to_json(CAST(:t AS text[]))::text AS T,"
                                 " array_to_json(CAST(:i AS bigint[]))::text AS I,"
                                 " array_to_json(CAST(:f AS numeric[]))::text AS F")});
        q.paramByName(QStringLiteral("t"))
            .setList(FieldType::String,
                     {Value::fromString(QStringLiteral("a\"b")), Value::fromString(QStringLiteral("c\\d")),
                      Value::fromString(QStringLiteral("{x,y}")), Value::null(),
                      Value::fromString(QStringLiteral("NULL")), Value::fromString(QStringLiteral("ção"))});
        // The first number lies beyond what a double holds exactly, and the zero comes from a
        // 32-bit Value: both must print as plain whole numbers beside the empty element.
        q.paramByName(QStringLiteral("i"))
            .setList(FieldType::LargeInt, {Value::fromInt64(-9007199254740993LL), Value::fromInt(0), Value::null()});
        // A whole number inside a list of type Float: it must reach numeric as 12345678901234,
        // with neither an exponent nor a trailing decimal part.
        q.paramByName(QStringLiteral("f"))
            .setList(FieldType::Float, {Value::fromInt64(12345678901234LL), Value::fromDouble(-0.5), Value::null()});
        q.open();
        // JSON adds its own escapes, so the text a"b appears as a\"b and c\d as c\\d. The C++
        // literal then escapes each of these characters once more.
        QCOMPARE(q.fieldByName(QStringLiteral("T")).asString(),
                 QStringLiteral("[\"a\\\"b\",\"c\\\\d\",\"{x,y}\",null,\"NULL\",\"ção\"]"));
        QCOMPARE(q.fieldByName(QStringLiteral("I")).asString(), QStringLiteral("[-9007199254740993,0,null]"));
        QCOMPARE(q.fieldByName(QStringLiteral("F")).asString(), QStringLiteral("[12345678901234,-0.5,null]"));
    }

    // Dates and times as the server writes them, read without any time zone; equal texts in
    // consecutive rows give equal values, and a NULL between them stays NULL.
    void serverDatesAndRepeats_data() {
        // The expression is pasted into the statement's text, not bound as a parameter, so the
        // server produces the value and the client reads the server's own format.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QDateTime>("expected");  // invalid: NULL
        QTest::newRow("date") << "DATE '2000-02-29'" << QDateTime(QDate(2000, 2, 29), QTime(0, 0));
        QTest::newRow("timestamp") << "TIMESTAMP '2026-12-15 10:31:12.345'"
                                   << QDateTime(QDate(2026, 12, 15), QTime(10, 31, 12, 345));
        // Values are kept to the millisecond, so 59.9996 seconds rounds to 60.000 and the carry
        // runs through minute, hour, day, month and year, ending at 2027-01-01 00:00.
        QTest::newRow("microseconds round to the next day")
            << "TIMESTAMP '2026-12-31 23:59:59.9996'" << QDateTime(QDate(2027, 1, 1), QTime(0, 0));
        QTest::newRow("before day zero")
            << "TIMESTAMP '1800-01-01 18:00'" << QDateTime(QDate(1800, 1, 1), QTime(18, 0));
        // A time without a date is placed on day zero, 30 December 1899, so its TDateTime is the
        // day fraction alone.
        QTest::newRow("time of day") << "TIME '10:31:12.5'"
                                     << QDateTime(QDate(1899, 12, 30), QTime(10, 31, 12, 500));
        // The invalid QDateTime marks NULL, and the case then expects column V to be NULL in all
        // five rows.
        QTest::newRow("null") << "CAST(NULL AS timestamp)" << QDateTime();
    }
    // Builds five rows that alternate repeated values, a NULL and a different text, so that a
    // value remembered from the previous row would show up where it does not belong.
    void serverDatesAndRepeats() {
        QFETCH(QString, expression);
        QFETCH(QDateTime, expected);
        Query q(QStringLiteral("data_base"));
        // rows 1, 2 and 4 hold the expression, row 3 NULL, row 5 another text
        q.setSql({QStringLiteral("SELECT CASE WHEN n = 3 THEN NULL WHEN n = 5 THEN NULL ELSE %1 END AS V,"
                                 " CASE WHEN n = 5 THEN 'b' WHEN n = 3 THEN NULL ELSE 'ção' END AS T"
                                 " FROM generate_series(1, 5) n ORDER BY n")
                      .arg(expression)});
        q.open();
        QCOMPARE(q.recordCount(), 5);
        // Indexed from 0, so texts.at(2) belongs to n = 3, the row whose text is NULL.
        const QStringList texts = {QStringLiteral("ção"), QStringLiteral("ção"), QString(),
                                   QStringLiteral("ção"), QStringLiteral("b")};
        for (int r = 0; r < 5; ++r) {
            // fieldByName() reads the current row, which next() moves at the end of each turn; the
            // loop index and the cursor must therefore advance together.
            const Field& v = q.fieldByName(QStringLiteral("V"));
            const Field& t = q.fieldByName(QStringLiteral("T"));
            // Column V is NULL for n = 3 and also for n = 5, that is at indexes 2 and 4; column T
            // is NULL at index 2 alone. Row 4 must give the value again after the NULL of row 3.
            const bool held = expected.isValid() && r != 2 && r != 4;
            QCOMPARE(v.isNull(), !held);
            if (held) QCOMPARE(v.asDateTime(), toTDateTime(expected));
            QCOMPARE(t.isNull(), r == 2);
            // A null QString compares equal to an empty one, so this check alone would not tell
            // NULL from an empty text; the isNull() check before it does.
            QCOMPARE(t.asString(), texts.at(r));
            q.next();
        }
    }

    // A statement that fails after its first rows reached the client raises the server's error, and
    // the connection serves the next statement.
    void failureAfterRowsLeavesTheConnectionUsable() {
        Query q(QStringLiteral("data_base"));
        // n = 1 and n = 2 yield 5 and 10, then n = 3 divides by zero. The error must come out of
        // open() although the server had already produced rows.
        q.setSql({QStringLiteral("SELECT 10 / (3 - n) AS V FROM generate_series(1, 5000) n")});
        expectError([&] { q.open(); }, QStringLiteral("division by zero"));
        // The rows received before the error must not remain visible as if they were a complete
        // result.
        QVERIFY(!q.active());
        // A second query on the same alias shows that the failed one left no unread result on the
        // connection.
        Query next(QStringLiteral("data_base"));
        next.setSql({QStringLiteral("SELECT count(*) AS N FROM generate_series(1, 3)")});
        next.open();
        QCOMPARE(next.fieldByName(QStringLiteral("N")).asInteger(), 3);
    }

    // --- reading in packets

    void packetsArriveWhileTheEventLoopRuns_data() {
        QTest::addColumn<QString>("connection");
        QTest::newRow("host's connection") << "adopted";
        QTest::newRow("own connection") << "own";
    }
    void packetsArriveWhileTheEventLoopRuns() {
        QFETCH(QString, connection);
        // aliasFor() also opens the separate connection when the row asks for one, so it is called
        // once and the later queries take the name from q.
        Query q(aliasFor(connection));
        // Both spies are attached before open(), so that no signal sent from the start of reading
        // can be missed.
        QSignalSpy appended(&q, &DataSet::rowsAppended);
        QSignalSpy finished(&q, &DataSet::fetchFinished);
        openInPackets(q, 20000);
        // These checks run before the first wait that lets the event loop turn, so they see the
        // first packet alone and the cursor on row 1.
        QCOMPARE(q.recordCount(), 100);
        QVERIFY(q.fetching());
        QCOMPARE(q.recNo(), 1);
        // The waiting macro runs the event loop, and that is what brings in the remaining packets.
        // The limit of two minutes matters when something hangs; the wait ends as soon as
        // fetching() is false.
        QTRY_VERIFY_WITH_TIMEOUT(!q.fetching(), 120000);
        verifyAllRows(q, 20000);
        QCOMPARE(q.recNo(), 1);  // the current row stays where it was
        QCOMPARE(finished.count(), 1);
        // 19900 rows remain after the first packet, so at least ten signals means an average of at
        // most 1990 rows for each.
        QVERIFY(appended.count() >= 10);  // packets, not the whole rest at once
        // Each signal carries the first and last index of its packet, counted from 0 and both
        // included. After the 100 rows of open() the next must start at 100; a packet of 100 to
        // 599 makes the following one start at 600. Ending at 20000 proves there was neither gap
        // nor overlap.
        int next = 100;
        for (const QList<QVariant>& packet : appended) {
            QCOMPARE(packet.at(0).toInt(), next);
            next = packet.at(1).toInt() + 1;
        }
        QCOMPARE(next, 20000);
        // A list that fits in its first packet is whole at open.
        Query small(q.databaseName());
        // The boundary: as many rows as the first packet holds. The list must already be known to
        // be complete when open() returns, not at some later turn of the event loop.
        openInPackets(small, 100);
        QVERIFY(!small.fetching());
        verifyAllRows(small, 100);
        Query empty(q.databaseName());
        // No rows at all: the list is finished at once, and the cursor stands at the end from the
        // start.
        openInPackets(empty, 0);
        QVERIFY(!empty.fetching());
        QVERIFY(empty.isEmpty());
        QVERIFY(empty.eof());
    }

    // Whatever else needs the connection or every row first reads the rest; the list ends whole.
    void otherUsesWaitForTheRest_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("use");
        // Two connections times five uses give ten rows, because an adopted connection and an own
        // one may be read in different ways but must behave alike.
        for (const char* connection : {"adopted", "own"})
            for (const char* use : {"statement", "transaction", "locate", "next past the rows read", "last"})
                QTest::addRow("%s, %s", connection, use) << connection << use;
    }
    void otherUsesWaitForTheRest() {
        QFETCH(QString, connection);
        QFETCH(QString, use);
        const QString alias = aliasFor(connection);
        Query q(alias);
        openInPackets(q, 20000);
        QVERIFY(q.fetching());
        if (use == QLatin1String("statement") || use == QLatin1String("transaction")) {
            // The component is looked up by alias, so the same lines serve db and ownDb.
            Database& base = Database::byName(alias);
            // The transaction is opened while the list is still being read on the same connection,
            // and the next statement runs inside it.
            if (use == QLatin1String("transaction")) base.startTransaction();
            Query other(alias);
            other.setSql({QStringLiteral("SELECT count(*) AS N FROM generate_series(1, 42)")});
            other.open();
            // The right answer shows that the second statement got its own result and not leftover
            // rows of the list.
            QCOMPARE(other.fieldByName(QStringLiteral("N")).asInteger(), 42);
            if (use == QLatin1String("transaction")) base.commit();
        } else if (use == QLatin1String("locate")) {
            // Row 19999 lies far beyond the 100 rows read at open(), so locate() cannot answer
            // from what is in memory. Rows are numbered from 1, so N and recNo() agree.
            QVERIFY(q.locate(QStringLiteral("N"), {Value::fromInt(19999)}));
            QCOMPARE(q.recNo(), 19999);
            // The match is on the last row but one, yet no reading may be left over: locate()
            // brings in the whole list.
            QVERIFY(!q.fetching());
        } else if (use == QLatin1String("last")) {
            q.last();
            QCOMPARE(q.fieldByName(QStringLiteral("N")).asInteger(), 20000);
        } else {
            int rows = 0;
            // eof() must not become true at row 100, where the rows read so far end. next() has to
            // fetch more, so the loop counts 20000.
            for (q.first(); !q.eof(); q.next()) ++rows;
            QCOMPARE(rows, 20000);
        }
        // Some uses have already read everything and pass at once; for the others the event loop
        // finishes the work. Either way, every row must be there exactly once.
        QTRY_VERIFY_WITH_TIMEOUT(!q.fetching(), 120000);
        verifyAllRows(q, 20000);
    }

    // A list closed, reopened or dropped before its end stops its statement on the server and
    // leaves the connection free; nothing reads it afterwards.
    void leavingAListBeforeItsEnd_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("how");
        // Two connections times four ways of leaving the list: eight rows.
        for (const char* connection : {"adopted", "own"})
            for (const char* how : {"close", "reopen", "destroy", "connection closed"})
                QTest::addRow("%s, %s", connection, how) << connection << how;
    }
    void leavingAListBeforeItsEnd() {
        QFETCH(QString, connection);
        QFETCH(QString, how);
        // The column name doubles as a marker: it is part of the statement's text, so serverRuns()
        // can find this statement among the server's sessions.
        const QString alias = aliasFor(connection);
        // Reading every row of this one would take hours.
        const QString endless = QStringLiteral("SELECT generate_series(1, 2000000000) AS SEM_FIM");
        // Held by pointer so that the "destroy" row can drop the query in the middle of the case.
        auto q = std::make_unique<Query>(alias);
        q->setSql({endless});
        q->setPacketRows(50);
        QSignalSpy finished(q.get(), &DataSet::fetchFinished);
        q->open();
        QVERIFY(q->fetching());
        // Makes sure there is something to stop: without this check, the later one that the
        // statement is gone could pass for a statement that had ended by itself.
        QVERIFY(serverRuns(QStringLiteral("SEM_FIM")));
        if (how == QLatin1String("close")) {
            q->close();
        } else if (how == QLatin1String("reopen")) {
            // The new text is set and opened without a close() in between, so leaving the old list
            // has to happen as part of reopening.
            q->setSql({QStringLiteral("SELECT 7 AS N")});
            q->open();
            QCOMPARE(q->fieldByName(QStringLiteral("N")).asInteger(), 7);
        } else if (how == QLatin1String("destroy")) {
            q.reset();
        } else {
            Database& base = Database::byName(alias);
            // Closes the component while its list is still under way. The host's connection itself
            // stays open, so it can be adopted again, while an own connection has to be opened
            // anew.
            base.close();
            if (connection == QLatin1String("adopted"))
                base.adopt(host);
            else
                base.open();
        }
        // After "destroy" there is no query left to ask, hence the test of the pointer here and on
        // the next line.
        QVERIFY(!q || !q->fetching());
        // An abandoned list still announces its end, and does so exactly once.
        if (q) QCOMPARE(finished.count(), 1);
        // Asked at once and without waiting, so the statement must have stopped on the server by
        // the time the call that left the list has returned.
        QVERIFY(!serverRuns(QStringLiteral("SEM_FIM")));
        QTest::qWait(50);  // events of the dropped list, if any were left, find nothing to do
        Query next(alias);
        next.setSql({QStringLiteral("SELECT 3 AS N")});
        next.open();
        QCOMPARE(next.fieldByName(QStringLiteral("N")).asInteger(), 3);
        // In the "adopted" rows this is the very session the list ran on, so the host must be able
        // to use it directly and not just through the data layer.
        QSqlQuery hq(host);
        QVERIFY2(hq.exec(QStringLiteral("SELECT 1")), qPrintable(hq.lastError().text()));
    }

    // An error of the rest reaches whoever asked for the rows, or the fetch-error handler when the
    // event loop read them; the list is then closed, as a failed open leaves it.
    void errorWhileTheRestIsRead_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("inEventLoop");  // else a locate asks for the rest
        QTest::addColumn<QString>("message");
        // Three rows for each connection. The expected message of the terminated session is a
        // fragment that fits both "terminating" and "terminated".
        for (const char* connection : {"adopted", "own"}) {
            QTest::addRow("%s, division by zero in the event loop", connection)
                << connection << "division" << true << "division by zero";
            QTest::addRow("%s, division by zero on locate", connection)
                << connection << "division" << false << "division by zero";
            QTest::addRow("%s, session terminated", connection)
                << connection << "terminate" << true << "terminat";
        }
    }
    void errorWhileTheRestIsRead() {
        QFETCH(QString, connection);
        QFETCH(QString, fault);
        QFETCH(bool, inEventLoop);
        QFETCH(QString, message);
        const QString alias = aliasFor(connection);
        // Asks for the server process behind this alias before the list starts, because the list
        // and this query share one connection and therefore one process.
        Query pid(alias);
        pid.setSql({QStringLiteral("SELECT pg_backend_pid() AS PID")});
        pid.open();
        const int backend = pid.fieldByName(QStringLiteral("PID")).asInteger();
        Query q(alias);
        QStringList errors;
        // Collects the error and, if the dataset is still open at that moment, a second entry. A
        // list of exactly one therefore proves two things: the handler ran once, and the dataset
        // was closed before it ran.
        q.onFetchError = [&](DataSet& d, const Error& e) {
            errors << e.technicalText();  // a lost session: the driver's own words are kept there
            if (d.active()) errors << QStringLiteral("still open");
        };
        // The divisor 8000 - n reaches zero at n = 8000, well after the first packet of 100 rows,
        // so open() succeeds and the failure belongs to the rest. The other statement is long
        // enough to be still running when its session is ended.
        q.setSql({fault == QLatin1String("division")
                      ? QStringLiteral("SELECT n AS N, 10 / (8000 - n) AS V FROM generate_series(1, 10000) n")
                      : QStringLiteral("SELECT generate_series(1, 2000000000) AS N")});
        q.setPacketRows(100);
        q.open();
        QCOMPARE(q.recordCount(), 100);
        // Sent through tdb's session, because the list occupies its own.
        if (fault == QLatin1String("terminate"))
            tdb->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
        if (inEventLoop) {
            // No caller is waiting for rows here, so the error cannot be thrown to anyone; it goes
            // to onFetchError while the event loop runs.
            QTRY_VERIFY_WITH_TIMEOUT(!q.fetching(), 120000);
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.at(0).contains(message), qPrintable(errors.at(0)));
        } else {
            // N = 9000 lies beyond the failing row 8000, so the search has to run into the error.
            // It is raised from locate() itself, and the handler must then stay silent, or the
            // same error would be reported twice.
            expectError([&] { q.locate(QStringLiteral("N"), {Value::fromInt(9000)}); }, message);
            QVERIFY(errors.isEmpty());
        }
        // The 100 rows already read are dropped as well: a partial list is not left behind looking
        // like a whole one.
        QVERIFY(!q.active());
        QVERIFY(!q.fetching());
        QCOMPARE(q.recordCount(), 0);
        Query next(alias);
        next.setSql({QStringLiteral("SELECT 3 AS N")});
        // A division by zero ends the statement and not the session, so the same connection
        // answers the next query.
        if (fault == QLatin1String("division")) {
            next.open();
            QCOMPARE(next.fieldByName(QStringLiteral("N")).asInteger(), 3);
        } else {
            // The session is gone: the next statement says so, never that the connection is busy.
            try {
                next.open();
                QFAIL("a statement ran on a terminated session");
            } catch (const Error& e) {
                QVERIFY2(!e.message().contains(QLatin1String("in progress")), qPrintable(e.message()));
            }
        }
    }

    // A statement on a connection that is closed or broken fails with the connection's own SQLSTATE
    // (08003 closed, 08006 lost) and words for the operator, the driver's own text kept for the
    // technical details: the database's message for these codes applies, and no operator reads the
    // driver's English alone.
    void connectionFailuresCarryTheirCode_data() {
        QTest::addColumn<QString>("connection");
        // "close" has the host close its connection without telling the component; "terminate"
        // ends the server process from another session.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("adopted, closed by the host")
            << "adopted" << "close" << "08003" << "A conexão com o banco de dados está fechada.";
        // the host's driver closes its connection once it meets the termination
        QTest::newRow("adopted, session terminated")
            << "adopted" << "terminate" << "08003" << "A conexão com o banco de dados está fechada.";
        QTest::newRow("own, session terminated")
            << "own" << "terminate" << "08006" << "A conexão com o banco de dados foi perdida.";
    }
    void connectionFailuresCarryTheirCode() {
        QFETCH(QString, connection);
        QFETCH(QString, fault);
        QFETCH(QString, state);
        QFETCH(QString, message);
        const QString alias = aliasFor(connection);
        Query pid(alias);
        pid.setSql({QStringLiteral("SELECT pg_backend_pid() AS PID")});
        pid.open();
        const int backend = pid.fieldByName(QStringLiteral("PID")).asInteger();
        // The process number has been copied, so the query is closed before the connection is
        // taken away from under it.
        pid.close();
        if (fault == QLatin1String("close")) {
            host.close();
        } else {
            tdb->exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
            // pg_terminate_backend() sends a signal and may return before the process has ended.
            // Waiting until it is gone from pg_stat_activity keeps the next statements from
            // meeting a session that still works.
            QTRY_VERIFY(tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1")
                                        .arg(backend))
                            .toInt() == 0);
        }
        // the first statement may still meet the server's own word of the termination; the next
        // ones meet the broken connection
        Error seen(QString{});
        // Two attempts with a fresh query each time; seen keeps the error of the second, which is
        // the one compared.
        for (int i = 0; i < 2; ++i) {
            Query q(alias);
            q.setSql({QStringLiteral("SELECT 1 AS N")});
            try {
                q.open();
                QFAIL("a statement ran on a connection that is gone");
            } catch (const Error& e) {
                // Copied because the caught object ends with its handler, while the checks come
                // after the loop.
                seen = e;
            }
        }
        QCOMPARE(seen.sqlState(), state);
        QCOMPARE(seen.message(), message);
    }

    // Parameter names ignore case: :a and :A are one parameter used three times. With the value 2
    // the sum is 4 and the product 20.
    void parameterUsedTwiceTakesOneValue() {
        Query q(QStringLiteral("DATA_BASE"));
        q.setSql({QStringLiteral("SELECT :a + :A AS S, :a * 10 AS P")});
        QCOMPARE(q.paramCount(), 1);
        q.paramByName(QStringLiteral("A")).setAsInteger(2);
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("s")).asInteger(), 4);
        QCOMPARE(q.fieldByName(QStringLiteral("p")).asInteger(), 20);
    }

    void literalsCommentsAndCastsAreLeftAlone() {
        Query q(QStringLiteral("data_base"));
        // Colons and question marks inside literals, comments and dollar quotes must not become
        // parameters, nor may the double colon of the cast. The apostrophes in the comments must
        // not open a literal either, or the rest of the text would be misread.
        q.setSql({QStringLiteral("SELECT /*PRG# 0000*/ ':x' AS A, 'it''s --:y' AS B /* it's :z? */ -- :w's"),
                  QStringLiteral("     , :v::text AS C, $$:q$$ AS D, '?' AS E")});
        // Of all the colons in the two lines, just :v counts. The first line ends in a -- comment,
        // so the lines must reach the server with a line break between them, otherwise that
        // comment would swallow the second line.
        QCOMPARE(q.paramCount(), 1);
        q.paramByName(QStringLiteral("v")).setAsInteger(7);
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("A")).asString(), QStringLiteral(":x"));
        QCOMPARE(q.fieldByName(QStringLiteral("B")).asString(), QStringLiteral("it's --:y"));
        QCOMPARE(q.fieldByName(QStringLiteral("C")).asString(), QStringLiteral("7"));
        QCOMPARE(q.fieldByName(QStringLiteral("D")).asString(), QStringLiteral(":q"));
        // The question mark stays a character of the text, even where a driver uses the same sign
        // to mark its own parameters.
        QCOMPARE(q.fieldByName(QStringLiteral("E")).asString(), QStringLiteral("?"));
    }

    void columnNames() {
        Query q(QStringLiteral("data_base"));
        q.setSql(
            {QStringLiteral("SELECT 1 AS id, 2 AS id, 3 AS \"Data\", 4 AS \"ID\", 5 AS \"x_1\", 6 AS x")});
        q.open();
        QStringList names;
        // Names are compared in column order, since the suffix a column gets depends on the names
        // given before it.
        for (int i = 0; i < q.fieldCount(); ++i) names << q.fieldAt(i).fieldName();
        // The server reports a quoted all-lower-case name like an unquoted one: it is upper-cased too.
        QCOMPARE(names, (QStringList{"ID", "ID_1", "Data", "ID_2", "X_1", "X"}));
        // "Data" keeps its mixed case in fieldName(), but the lookup ignores case.
        QCOMPARE(q.fieldByName(QStringLiteral("data")).asInteger(), 3);
        // a name repeated many times (as an export layout's lines), among names that look like its
        // repeats: each takes the first suffix not given yet
        q.setSql({QStringLiteral("SELECT 1 AS a, 2 AS a, 3 AS a_2, 4 AS a, 5 AS a_1, 6 AS A, 7 AS a")});
        q.open();
        names.clear();
        for (int i = 0; i < q.fieldCount(); ++i) names << q.fieldAt(i).fieldName();
        // Traced in order: the second a takes A_1 and a_2 takes its own name. The fourth column
        // finds A_1 and A_2 given and becomes A_3. Then a_1 clashes and starts suffixes of its
        // own, giving A_1_1, and the last two go on with A_4 and A_5.
        QCOMPARE(names, (QStringList{"A", "A_1", "A_2", "A_3", "A_1_1", "A_4", "A_5"}));
    }

    void failingStatementRaisesTheServerText() {
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT * FROM tabela_inexistente")});
        try {
            q.open();
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.message().contains(QLatin1String("tabela_inexistente")), qPrintable(e.message()));
            // 42P01 is PostgreSQL's code for a table that does not exist. Callers can rely on the
            // code, while the message text depends on the server's language.
            QCOMPARE(e.sqlState(), QStringLiteral("42P01"));
        }
        // A failed open() leaves the query closed but reusable: the same object gets a new text
        // below.
        QVERIFY(!q.active());
        // the connection is still usable, by the library and by the host
        q.setSql({QStringLiteral("SELECT 1 AS UM")});
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("UM")).asInteger(), 1);
        QSqlQuery hq(host);
        QVERIFY(hq.exec(QStringLiteral("SELECT 2")) && hq.next());
    }

    void navigationBookmarksAndLocate() {
        Query q(QStringLiteral("data_base"));
        q.setSql(
            {QStringLiteral("SELECT g AS N, 'item ' || g AS NOME FROM generate_series(1, 5) g ORDER BY g")});
        q.open();
        QCOMPARE(q.recordCount(), 5);
        // After open() the cursor is on the first row with bof() already true, so a loop needs no
        // extra step to begin.
        QVERIFY(q.bof() && !q.eof());
        int seen = 0;
        // The usual reading loop. eof() turns true when next() is called on the last row, and the
        // cursor does not move beyond it, so the fields stay readable afterwards.
        for (q.first(); !q.eof(); q.next()) ++seen;
        QCOMPARE(seen, 5);
        QCOMPARE(q.fieldByName(QStringLiteral("N")).asInteger(), 5);  // stays on the last row
        // setCurrentRow() counts from 0, so 2 is the third row, where N is 3; recNo() counts from
        // 1.
        q.setCurrentRow(2);
        const auto mark = q.bookmark();
        q.first();
        q.gotoBookmark(mark);
        QCOMPARE(q.fieldByName(QStringLiteral("N")).asInteger(), 3);
        // The first option makes the comparison ignore case, so "ITEM 4" finds "item 4".
        QVERIFY(
            q.locate(QStringLiteral("NOME"), {Value::fromString(QStringLiteral("ITEM 4"))}, {true, false}));
        QCOMPARE(q.recNo(), 4);
        // The value is a text and the column a number: locate() compares by value and still finds
        // row 2.
        QVERIFY(q.locate(QStringLiteral("N"), {Value::fromString(QStringLiteral("2"))}));
        QCOMPARE(q.recNo(), 2);
        // A search without a match returns false and leaves the cursor where it was, so callers
        // need no bookmark to get back.
        QVERIFY(!q.locate(QStringLiteral("N"), {Value::fromInt(9)}));
        QCOMPARE(q.recNo(), 2);

        Query empty(QStringLiteral("data_base"));
        empty.setSql({QStringLiteral("SELECT 1 AS N WHERE false")});
        empty.open();
        // Without rows both ends are true at once, and a field reads as NULL instead of raising an
        // error.
        QVERIFY(empty.isEmpty() && empty.eof() && empty.bof());
        QVERIFY(empty.fieldByName(QStringLiteral("N")).isNull());
    }

    // Walks one dataset through its states: read-only, edit, refused post, accepted post, cancel,
    // and finally the loss of all cached changes.
    void editingStatesAndHandlers() {
        tdb->exec(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, q numeric)"));
        tdb->exec(QStringLiteral("INSERT INTO t VALUES (1, 10), (2, 20)"));
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT id, q FROM t ORDER BY id")});
        q.open();
        // Without cached updates a query has nowhere to keep a change, so edit() itself is
        // refused. The dataset is closed before the mode is switched.
        expectError([&] { q.edit(); }, QStringLiteral("read-only"));
        q.close();
        q.setCachedUpdates(true);
        int beforePosts = 0, afterPosts = 0;
        bool refuse = false;
        // The handler counts first and may then refuse by throwing. It reads refuse by reference,
        // so the case can change its answer between two posts.
        q.beforePost = [&](DataSet&) {
            ++beforePosts;
            if (refuse) throw SilentAbort();
        };
        q.afterPost = [&](DataSet&) { ++afterPosts; };
        q.open();
        expectError([&] { q.fieldByName(QStringLiteral("Q")).setAsFloat(1); }, QStringLiteral("not in edit"));
        q.edit();
        QCOMPARE(q.state(), DataSetState::Edit);
        q.fieldByName(QStringLiteral("Q")).setAsFloat(11.5);
        // The refused text must not disturb the 11.5 set just before; the value is checked again
        // after the post.
        expectError([&] { q.fieldByName(QStringLiteral("Q")).setAsString(QStringLiteral("onze")); },
                    QStringLiteral("'onze' não é um valor numérico válido."));
        refuse = true;
        QVERIFY_THROWS_EXCEPTION(SilentAbort, q.post());
        QCOMPARE(q.state(), DataSetState::Edit);  // the refused post leaves the edit open
        refuse = false;
        q.post();
        QCOMPARE(q.state(), DataSetState::Browse);
        // The refused post and the accepted one both called beforePost; afterPost ran for the
        // accepted one alone.
        QCOMPARE(beforePosts, 2);
        QCOMPARE(afterPosts, 1);
        QCOMPARE(q.fieldByName(QStringLiteral("Q")).asFloat(), 11.5);
        // The value as read from the server stays available beside the new one. Update statements
        // use it through parameters such as :OLD_QTD in the cases below.
        QCOMPARE(q.fieldByName(QStringLiteral("Q")).oldValue().toDouble(), 10.0);
        q.next();
        q.edit();
        q.fieldByName(QStringLiteral("Q")).setAsFloat(99);
        // cancel() drops the edit in progress: 99 was never posted, so row 2 shows 20 again and
        // does not count as changed.
        q.cancel();
        QCOMPARE(q.fieldByName(QStringLiteral("Q")).asFloat(), 20.0);
        QCOMPARE(q.updateStatus(), UpdateStatus::Unmodified);
        q.first();
        QCOMPARE(q.updateStatus(), UpdateStatus::Modified);
        // Unlike cancel(), this takes back changes already posted to the cache, so row 1 returns
        // from 11.5 to 10.
        q.cancelUpdates();
        QCOMPARE(q.fieldByName(QStringLiteral("Q")).asFloat(), 10.0);
        QVERIFY(!q.updatesPending());
    }

    // A text set into a number field is read with the workstation's conventions and taken as it is
    // written, or refused with an input error naming it: never rounded to what the column keeps.
    void typedNumbersAreTakenAsWritten_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("refusal");  // empty: taken
        QTest::addColumn<QString>("shown");    // what the field shows afterwards
        // In Brazilian notation the point groups thousands and the comma separates decimals, so
        // "1.500" is one thousand five hundred.
        QTest::newRow("whole column, thousands") << "DOC"
                                                 << "1.500"
                                                 << "pt_BR"
                                                 << ""
                                                 << "1500";
        QTest::newRow("whole column, comma") << "DOC"
                                             << "2,5"
                                             << "pt_BR"
                                             << "'2,5' não é um número inteiro válido."
                                             << "7";
        // The point is a grouping sign here and 1.5 is not a valid group, so the text is no number
        // at all. The same text in the C locale below is a number but not a whole one, hence the
        // different message.
        QTest::newRow("whole column, point in Brazil") << "DOC"
                                                       << "1.5"
                                                       << "pt_BR"
                                                       << "'1.5' não é um valor numérico válido."
                                                       << "7";
        QTest::newRow("whole column, point in C") << "DOC"
                                                  << "1.5"
                                                  << "C"
                                                  << "'1.5' não é um número inteiro válido."
                                                  << "7";
        QTest::newRow("whole column, letters") << "DOC"
                                               << "12a"
                                               << "pt_BR"
                                               << "'12a' não é um valor numérico válido."
                                               << "7";
        QTest::newRow("four decimals") << "QTD"
                                       << "2,1234"
                                       << "pt_BR"
                                       << ""
                                       << "2,1234";
        // The column is numeric(15,4): a fifth decimal that is not zero is refused instead of
        // rounded, and the old value 0.5 stays.
        QTest::newRow("five decimals") << "QTD"
                                       << "2,12345"
                                       << "pt_BR"
                                       << "'2,12345' tem mais casas decimais do que o permitido (4)."
                                       << "0,5";
        QTest::newRow("trailing zeros do not count") << "QTD"
                                                     << "2,10000"
                                                     << "pt_BR"
                                                     << ""
                                                     << "2,1";
        // The limit comes from setMinValue() in the case, not from the table, so it is enforced
        // before anything is sent to the server.
        QTest::newRow("below the minimum") << "QTD"
                                           << "-5"
                                           << "pt_BR"
                                           << "'-5' não é permitido: o valor mínimo é 0."
                                           << "0,5";
        QTest::newRow("integer column") << "N"
                                        << "2,5"
                                        << "pt_BR"
                                        << "'2,5' não é um número inteiro válido."
                                        << "3";
        QTest::newRow("integer column, thousands") << "N"
                                                   << "1.200"
                                                   << "pt_BR"
                                                   << ""
                                                   << "1200";
        // February has no 31st. The date is refused rather than carried over into March.
        QTest::newRow("date") << "D"
                              << "31/02/2026"
                              << "pt_BR"
                              << "'31/02/2026' não é uma data válida."
                              << "05/03/2024";
    }
    void typedNumbersAreTakenAsWritten() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, locale);
        QFETCH(QString, refusal);
        QFETCH(QString, shown);
        // The number locale is shared by the whole program. The guard restores it on every way
        // out, including the early return of a failed check; otherwise later cases would read and
        // show numbers by the wrong conventions.
        FormatSettings::setNumberLocale(QLocale(locale));
        auto restore = qScopeGuard([] { FormatSettings::useSystemNumberLocale(); });
        tdb->exec(QStringLiteral("CREATE TABLE t (doc numeric(10), qtd numeric(15,4), n integer, d date)"));
        // These are the values the refusal rows expect to see again: 7, 0,5, 3 and 05/03/2024.
        tdb->exec(QStringLiteral("INSERT INTO t VALUES (7, 0.5, 3, DATE '2024-03-05')"));
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT doc, qtd, n, d FROM t")});
        q.setCachedUpdates(true);
        q.setMinValue(QStringLiteral("qtd"), 0);
        q.open();
        // numeric(10) has no decimals, so DOC is treated as a whole-number column although its
        // server type is numeric.
        QCOMPARE(q.fieldByName(QStringLiteral("DOC")).scale(), 0);
        QCOMPARE(q.fieldByName(QStringLiteral("QTD")).scale(), 4);
        q.edit();
        try {
            q.fieldByName(field).setAsString(typed);
            // Reached when the text was accepted; that is right just for the rows without a
            // refusal. In the opposite case, an unexpected error fails against the empty expected
            // message.
            QVERIFY2(refusal.isEmpty(), "taken");
        } catch (const Error& e) {
            QCOMPARE(e.message(), refusal);
            // Input errors are marked as such, so a caller can tell a typing mistake from a
            // failure of the database.
            QVERIFY(e.isInput());
        }
        // Read while the edit is still open: a refused text must have left the field's previous
        // value in place.
        QCOMPARE(q.fieldByName(field).displayText(), shown);
    }

    void numberFieldsRefuseNoNumbers() {
        Query q(QStringLiteral("data_base"));
        // A float8 column has no fixed number of decimals, so nothing but the check for real
        // numbers stands between these values and the field.
        q.setSql({QStringLiteral("SELECT 1.5::float8 AS q")});
        q.setCachedUpdates(true);
        q.open();
        q.edit();
        for (const double bad : {std::nan(""), double(INFINITY), -double(INFINITY)})
            expectError([&] { q.fieldByName(QStringLiteral("Q")).setAsFloat(bad); },
                        QStringLiteral("não é um valor numérico válido"));
        QCOMPARE(q.fieldByName(QStringLiteral("Q")).asFloat(), 1.5);
    }

    // A cached change that no statement of the update object can write is never dropped.
    void changesWithoutAStatementRaise_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("insert") << "insert";
        QTest::newRow("delete") << "delete";
        QTest::newRow("modify") << "modify";
    }
    void changesWithoutAStatementRaise() {
        QFETCH(QString, change);
        tdb->exec(QStringLiteral("CREATE TABLE item (id int PRIMARY KEY, qtd numeric)"));
        tdb->exec(QStringLiteral("INSERT INTO item VALUES (1, 0), (2, 0)"));
        // Declared before q, which receives its address, so that it is destroyed after the query
        // that uses it.
        UpdateSql upd;
        // In the "modify" row the update object has no statement at all. In the others it can
        // write modifications, but neither insertions nor deletions.
        if (change != QLatin1String("modify"))
            upd.modifySql = {QStringLiteral("UPDATE item SET qtd = :QTD WHERE id = :OLD_ID")};
        Query q(QStringLiteral("data_base"));
        // The error is expected to contain this name, so that a program with many queries can tell
        // which one lacks a statement.
        q.setObjectName(QStringLiteral("Q_Item"));
        q.setSql({QStringLiteral("SELECT id, qtd FROM item ORDER BY id")});
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
        q.open();
        q.edit();  // a change the update object can write, before the one it cannot
        q.fieldByName(QStringLiteral("QTD")).setAsFloat(5);
        q.post();
        if (change == QLatin1String("insert")) {
            q.append();
            q.fieldByName(QStringLiteral("ID")).setAsInteger(3);
            q.post();
        } else if (change == QLatin1String("delete")) {
            // Row 2 is deleted while the change to row 1 waits in the cache, so one change can be
            // written and the other cannot.
            q.last();
            q.deleteRecord();
        }
        // No transaction surrounds this call, so the change to row 1 must not have been written
        // and committed by itself before the missing statement is noticed; the table is checked
        // below.
        expectError([&] { q.applyUpdates(); }, QStringLiteral("Q_Item"));
        QVERIFY(q.updatesPending());
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(id || ':' || qtd, ',' ORDER BY id) FROM item"))
                     .toString(),
                 QStringLiteral("1:0,2:0"));  // nothing written
    }

    void cachedUpdatesInTransaction() {
        tdb->exec(QStringLiteral("CREATE TABLE item (id int PRIMARY KEY, qtd numeric CHECK (qtd >= 0))"));
        tdb->exec(QStringLiteral("INSERT INTO item VALUES (1, 0), (2, 0), (3, 0)"));
        // :QTD takes the new value and :OLD_ID the key as it was read, so the row would be found
        // even if its key had been edited.
        UpdateSql upd;
        upd.modifySql = {QStringLiteral("UPDATE item SET qtd = :QTD WHERE id = :OLD_ID")};
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT id, qtd FROM item ORDER BY id")});
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
        q.open();
        q.edit();
        q.fieldByName(QStringLiteral("QTD")).setAsFloat(5);
        // Moving on posts the edit in progress: row 1 has no post() of its own, and yet its 5 is
        // written later.
        q.next();
        q.edit();
        q.fieldByName(QStringLiteral("QTD")).setAsFloat(-1);  // the server refuses this one
        q.post();

        {
            // A guard that goes out of scope without commit() rolls back. Row 1 is accepted by the
            // server before row 2 fails, so without the rollback half of the changes would stay.
            TransactionGuard tx(*db);
            QVERIFY(tx.started());
            expectError([&] { q.applyUpdates(); }, QStringLiteral("check"));
        }  // rolled back
        QVERIFY(!db->inTransaction());
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT sum(qtd) FROM item")).toDouble(), 0.0);
        QVERIFY(q.updatesPending());  // the cache is kept for another try
        // The cursor and the refused value are still there, so the user can correct the -1 instead
        // of typing everything again.
        QCOMPARE(q.fieldByName(QStringLiteral("QTD")).asFloat(), -1.0);

        q.edit();
        q.fieldByName(QStringLiteral("QTD")).setAsFloat(7);
        q.post();
        {
            TransactionGuard tx(*db);
            // The second try sends both rows again: row 1 is still pending because the first
            // attempt was undone.
            q.applyUpdates();
            // not committed yet: another session sees nothing
            QCOMPARE(tdb->scalar(QStringLiteral("SELECT sum(qtd) FROM item")).toDouble(), 0.0);
            tx.commit();
        }
        // Called once the transaction is committed. Clearing the cache earlier would lose the
        // changes if the commit failed.
        q.commitUpdates();
        QVERIFY(!q.updatesPending());
        QCOMPARE(
            tdb->scalar(QStringLiteral("SELECT string_agg(qtd::text, ',' ORDER BY id) FROM item")).toString(),
            QStringLiteral("5,7,0"));

        // a row that the statement no longer finds is an error, not a silent loss
        q.last();
        q.edit();
        q.fieldByName(QStringLiteral("QTD")).setAsFloat(3);
        q.post();
        // Another session removes the row between reading and writing, so the update matches
        // nothing. Without a fetch-row statement the outcome is the general "Update failed".
        tdb->exec(QStringLiteral("DELETE FROM item WHERE id = 3"));
        expectError([&] { q.applyUpdates(); }, QStringLiteral("Update failed"));
    }

    // A modify statement that states the row as it was read changes nothing when another session
    // has changed or removed the row since; the fetch-row statement tells the two apart. A parameter
    // that names no field takes the update object's own value.
    //
    // Row by row, or all rows in one statement over lists (batchModifySql): the same outcomes.
    void cachedUpdateOfARowThatMovedOn_data() {
        // The text is run as it stands after the edits and before they are applied; an empty one
        // means that nobody interfered.
        QTest::addColumn<QString>("meanwhile");  // what another session did to the row
        QTest::addColumn<bool>("fetchRow");      // the update object has a fetch-row statement
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("batched");
        // The same six situations for each way of writing, so a difference between the two ways
        // shows as a failing row with "in one statement" or "row by row" in its name.
        for (const bool batched : {false, true}) {
            const QString how =
                batched ? QStringLiteral("in one statement: ") : QStringLiteral("row by row: ");
            auto row = [&how](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(how + QLatin1String(name)));
            };
            row("nothing") << "" << true << "written" << batched;
            row("changed the value") << "UPDATE item SET qtd = 9 WHERE id = 1" << true << "changed"
                                     << batched;
            // Row 1 could still be written here, so this also checks that its update does not
            // survive the failure of row 2.
            row("changed the second row")
                << "UPDATE item SET qtd = 9 WHERE id = 2" << true << "changed" << batched;
            // The changed column is not among those the query reads. The statement notices it
            // through ESTADO_EXIBIDO, which holds 'A' while the row now holds 'F'.
            row("changed the state shown")
                << "UPDATE item SET estado = 'F' WHERE id = 1" << true << "changed" << batched;
            row("removed the row") << "DELETE FROM item WHERE id = 1" << true << "deleted" << batched;
            row("changed, nothing to tell")
                << "UPDATE item SET qtd = 9 WHERE id = 1" << false << "Update failed" << batched;
        }
    }
    void cachedUpdateOfARowThatMovedOn() {
        QFETCH(QString, meanwhile);
        QFETCH(bool, fetchRow);
        QFETCH(QString, outcome);
        QFETCH(bool, batched);
        tdb->exec(QStringLiteral("CREATE TABLE item (id int PRIMARY KEY, qtd numeric, estado text)"));
        tdb->exec(QStringLiteral("INSERT INTO item VALUES (1, 5.1, 'A'), (2, NULL, 'A')"));
        UpdateSql upd;
        // IS NOT DISTINCT FROM treats two NULLs as equal. With a plain = the update of row 2,
        // whose quantity was read as NULL, would match nothing and look like a conflict.
        upd.modifySql = {
            QStringLiteral("UPDATE item SET qtd = :QTD WHERE id = :OLD_ID"),
            QStringLiteral(" AND qtd IS NOT DISTINCT FROM :OLD_QTD AND estado = :ESTADO_EXIBIDO")};
        // The statement receives one list per parameter, matched by position, and returns the
        // positions it did not write, counted from 1. An empty result means all were written; if
        // row 2 has moved on, it returns 2. A missing RETURNING or a different numbering would
        // blame the wrong row.
        if (batched)
            upd.batchModifySql = {
                QStringLiteral("WITH escritos AS (UPDATE item SET qtd = v.qtd"),
                QStringLiteral(" FROM unnest(CAST(:OLD_ID AS int[]), CAST(:QTD AS numeric[]),"
                               " CAST(:OLD_QTD AS numeric[])) WITH ORDINALITY AS v(id, qtd, lida, posicao)"),
                QStringLiteral(" WHERE item.id = v.id AND item.qtd IS NOT DISTINCT FROM v.lida"
                               " AND estado = :ESTADO_EXIBIDO RETURNING v.posicao)"),
                QStringLiteral("SELECT n FROM generate_series(1, cardinality(CAST(:OLD_ID AS int[]))) n"
                               " WHERE n NOT IN (SELECT posicao FROM escritos)")};
        // Run for a row that was not written: if it finds the row, someone changed it; if it finds
        // nothing, the row was deleted.
        if (fetchRow) upd.fetchRowSql = {QStringLiteral("SELECT 1 AS existe FROM item WHERE id = :OLD_ID")};
        // No field has this name, so the value comes from the update object. The name is given in
        // lower case and the statement writes it in capitals.
        upd.setParam(QStringLiteral("estado_exibido"), Value::fromString(QStringLiteral("A")));
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT id, qtd FROM item ORDER BY id")});
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
        q.open();
        // Row 1 gets 7 and row 2 gets 3, each posted to the cache before the other session steps
        // in.
        for (double value : {7.0, 3.0}) {
            q.edit();
            q.fieldByName(QStringLiteral("QTD")).setAsFloat(value);
            q.post();
            q.next();
        }
        if (!meanwhile.isEmpty()) tdb->exec(meanwhile);
        // Taken after the other session's change, so a failed attempt can be checked against the
        // exact contents it must leave behind.
        const QString stored =
            tdb->scalar(
                   QStringLiteral("SELECT string_agg(id || ':' || coalesce(qtd::text, '-'), ',' ORDER BY id) "
                                  "FROM item"))
                .toString();
        QString got;
        {
            TransactionGuard tx(*db);
            try {
                q.applyUpdates();
                tx.commit();
                got = QStringLiteral("written");
            } catch (const RecordChanged& e) {
                got = e.deleted() ? QStringLiteral("deleted") : QStringLiteral("changed");
                // The statement is kept for the technical details. The fragment occurs in both
                // forms, since the batched text contains the same UPDATE inside its WITH.
                QVERIFY(e.technicalText().contains(QLatin1String("UPDATE item")));
            } catch (const Error& e) {
                got = e.message();
            }
        }
        // For the row without a fetch-row statement the whole message has to be "Update failed",
        // since the text itself is the outcome compared.
        QCOMPARE(got, outcome);
        if (outcome == QLatin1String("written")) {
            QCOMPARE(
                tdb->scalar(QStringLiteral("SELECT string_agg(id || ':' || qtd, ',' ORDER BY id) FROM item"))
                    .toString(),
                QStringLiteral("1:7,2:3"));
            return;
        }
        // nothing of the batch was kept, and the cache waits for another try
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(id || ':' || coalesce(qtd::text, '-'), ',' "
                                            "ORDER BY id) FROM item"))
                     .toString(),
                 stored);
        QVERIFY(q.updatesPending());
    }

    // One statement over lists writes exactly the rows changed, with their values as typed: a
    // cleared value, decimals, texts with the characters of an array literal; a row changed back
    // and forth is written too (it was edited), a row never edited is not.
    void batchedWriteWritesTheChangedRows() {
        tdb->exec(QStringLiteral("CREATE TABLE item (id numeric PRIMARY KEY, qtd numeric, nome text)"));
        tdb->exec(QStringLiteral(
            "INSERT INTO item VALUES (1, 1, 'um'), (2, 2, 'dois'), (3, 3, 'três'), (4, NULL, NULL), (5, 5, "
            "'cinco')"));
        UpdateSql upd;  // no statement row by row: the one over lists writes them all
        upd.batchModifySql = {
            QStringLiteral("WITH escritos AS (UPDATE item SET qtd = v.qtd, nome = v.nome"),
            QStringLiteral(" FROM unnest(CAST(:OLD_ID AS numeric[]), CAST(:QTD AS numeric[]),"
                           " CAST(:NOME AS text[])) WITH ORDINALITY AS v(id, qtd, nome, posicao)"),
            QStringLiteral(" WHERE item.id = v.id RETURNING v.posicao)"),
            QStringLiteral("SELECT n FROM generate_series(1, cardinality(CAST(:OLD_ID AS numeric[]))) n"
                           " WHERE n NOT IN (SELECT posicao FROM escritos)")};
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT id, qtd, nome FROM item ORDER BY id")});
        q.setCachedUpdates(true);
        q.setUpdateObject(&upd);
        q.open();
        // Each entry is a row index from 0, then the quantity and the name; a null variant or a
        // null text means that the field is cleared. Index 2 is absent, because that row is the
        // one never edited.
        const QList<QPair<int, QPair<QVariant, QString>>> changes{
            {0, {2.5, QStringLiteral("a \"b\", {c} \\ d")}},
            {1, {QVariant(), QStringLiteral("NULL")}},  // cleared; the text "NULL" is a text
            {3, {0.0001, QString()}},
            {4, {5.0, QStringLiteral("cinco")}}};  // edited, the same values again
        for (const auto& [row, values] : changes) {
            q.setCurrentRow(row);
            q.edit();
            // Clearing a field and setting it to zero or to an empty text are different changes,
            // so nulls take a path of their own.
            if (values.first.isNull())
                q.fieldByName(QStringLiteral("QTD")).clear();
            else
                q.fieldByName(QStringLiteral("QTD")).setAsFloat(values.first.toDouble());
            if (values.second.isNull())
                q.fieldByName(QStringLiteral("NOME")).clear();
            else
                q.fieldByName(QStringLiteral("NOME")).setAsString(values.second);
            q.post();
        }
        // another session changes the row that was not edited: it is not written over
        tdb->exec(QStringLiteral("UPDATE item SET qtd = 33 WHERE id = 3"));
        {
            TransactionGuard tx(*db);
            q.applyUpdates();
            tx.commit();
        }
        // The cache is emptied after the commit, as in cachedUpdatesInTransaction.
        q.commitUpdates();
        QVERIFY(!q.updatesPending());
        // trim_scale() removes trailing zeros, so just the value counts. A dash stands for NULL:
        // row 2 has no quantity but the text "NULL" as its name, and row 4 has a quantity but no
        // name. Row 3 keeps the other session's 33.
        QCOMPARE(
            tdb->scalar(QStringLiteral("SELECT string_agg(id || ':' || coalesce(trim_scale(qtd)::text, '-')"
                                       " || ':' || coalesce(nome, '-'), '/' ORDER BY id) FROM item"))
                .toString(),
            QStringLiteral("1:2.5:a \"b\", {c} \\ d/2:-:NULL/3:33:três/4:0.0001:-/5:5:cinco"));
    }

    void explicitTransactions() {
        tdb->exec(QStringLiteral("CREATE TABLE x (n int)"));
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("INSERT INTO x VALUES (:n)")});
        db->startTransaction();
        // The refused second start must not harm the first transaction: the insert below still
        // belongs to it and is undone by the rollback.
        expectError([&] { db->startTransaction(); }, QStringLiteral("already"));
        q.paramByName(QStringLiteral("n")).setAsInteger(1);
        q.execSQL();
        QCOMPARE(q.rowsAffected(), 1);
        db->rollback();
        // The parameter still holds 1 from the first run. tdb's session then counts exactly one
        // row: this one, committed at once, and not the one rolled back.
        q.execSQL();  // autocommit outside a transaction
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM x")).toInt(), 1);
        // The insert above opened no transaction that stays behind, so there is nothing to commit.
        expectError([&] { db->commit(); }, QStringLiteral("No transaction"));
    }

    void adoptedConnectionStaysTheHosts() {
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT pg_backend_pid() AS PID")});
        q.open();
        QSqlQuery hq(host);
        QVERIFY(hq.exec(QStringLiteral("SELECT pg_backend_pid()")) && hq.next());
        QCOMPARE(q.fieldByName(QStringLiteral("PID")).asInteger(),
                 hq.value(0).toInt());  // the very same session

        // Gives the connection back without closing it: the component is disconnected, the host is
        // not.
        db->releaseHandle();
        QVERIFY(!db->connected());
        QVERIFY(!q.active());  // released datasets are closed
        QVERIFY(host.isOpen());
        QVERIFY(hq.exec(QStringLiteral("SELECT 1")));
        // The alias still exists, so the error speaks of the missing connection and not of an
        // unknown alias.
        expectError([&] { q.open(); }, QStringLiteral("not connected"));

        // Adopting again after a release is allowed, and close() on an adopted connection likewise
        // leaves it open for the host.
        db->adopt(host);
        db->close();
        QVERIFY(host.isOpen());
        db.reset();  // destroying the component leaves the host's connection open too
        QVERIFY(hq.exec(QStringLiteral("SELECT 1")));
    }

    // A prepared query runs again and again with new values: the server keeps it (one copy per text
    // and parameter types), on the host's connection as on an own one. Its failures are those of
    // the statement, and a table that changed its columns under a kept statement fails once, then
    // the statement is prepared afresh.
    void preparedQueriesRunAgain_data() {
        QTest::addColumn<QString>("connection");
        QTest::newRow("host's connection") << "adopted";
        QTest::newRow("own connection") << "own";
    }
    void preparedQueriesRunAgain() {
        QFETCH(QString, connection);
        const QString alias = aliasFor(connection);
        // Builds a new Query for each call, so whatever is kept between runs belongs to the
        // connection and not to the query object. The parameter's type is declared explicitly
        // because it is part of what identifies a kept statement.
        auto run = [&](const QString& text, const Value& value, FieldType type = FieldType::Float) {
            Query q(alias);
            q.setSql({text});
            Param& p = q.paramByName(QStringLiteral("v"));
            p.setDataType(type);
            p.setValue(value);
            q.prepare();
            q.open();
            return q.fieldAt(0).asString();
        };
        const QString dobro = QStringLiteral("SELECT CAST(:v AS numeric) * 2 AS D FROM kavro.dual");
        QCOMPARE(run(dobro, Value::fromDouble(1.5)), QStringLiteral("3"));
        QCOMPARE(run(dobro, Value::fromDouble(21)), QStringLiteral("42"));
        // Twice NULL is NULL, which reads as an empty text. The kept statement must accept a NULL
        // in place of the numbers it ran with before.
        QCOMPARE(run(dobro, Value::null()), QString());
        // the same text with a parameter of another type is another statement
        QCOMPARE(run(QStringLiteral("SELECT :v || '!' AS D FROM kavro.dual"),
                     Value::fromString(QStringLiteral("a")), FieldType::String),
                 QStringLiteral("a!"));
        // Three runs of the doubling statement share one copy, and the text statement adds the
        // second.
        QCOMPARE(keptOn(alias), 2);

        // The statement cannot even be prepared, and its error must be the server's own about the
        // syntax, as for a query that was not prepared.
        expectError([&] { run(QStringLiteral("SELEKT :v"), Value::fromDouble(1)); },
                    QStringLiteral("syntax"));
        // This one fails when it runs, not when it is prepared. The same text with 4 gives 100 / 4
        // = 25 right afterwards, so a failed run does not spoil the statement.
        expectError(
            [&] {
                run(QStringLiteral("SELECT CAST(100 / CAST(:v AS integer) AS text) AS D"),
                    Value::fromDouble(0));
            },
            QStringLiteral("division by zero"));
        QCOMPARE(
            run(QStringLiteral("SELECT CAST(100 / CAST(:v AS integer) AS text) AS D"), Value::fromDouble(4)),
            QStringLiteral("25"));

        // The table is created through tdb, so reading is granted to everyone for the connection
        // under test to see it.
        tdb->exec(
            QStringLiteral("CREATE TABLE preparada (a numeric); INSERT INTO preparada VALUES (7);"
                           "GRANT SELECT ON preparada TO PUBLIC"));
        const QString todas = QStringLiteral("SELECT * FROM preparada WHERE a = :v");
        QCOMPARE(run(todas, Value::fromDouble(7)), QStringLiteral("7"));
        // SELECT * now yields two columns where the kept statement promised one, and PostgreSQL
        // refuses to run it with a changed result type.
        tdb->exec(QStringLiteral("ALTER TABLE preparada ADD COLUMN b numeric"));
        expectError([&] { run(todas, Value::fromDouble(7)); }, QStringLiteral("result type"));
        // The failure above made the component forget its copy, so this run prepares the text
        // again. The first column is still a, hence 7.
        QCOMPARE(run(todas, Value::fromDouble(7)), QStringLiteral("7"));
    }

    // The statements the library keeps on a host's connection stay out of the host's way: the
    // host's own prepared statements are never touched, a host that dropped them all (or opened
    // the connection again) gets them prepared afresh, two components sharing the connection keep
    // their own, and a component that goes takes its statements with it.
    void preparedStatementsOnTheHostsConnection() {
        // Each call prepares through a fresh query and returns twice its argument, so every result
        // below also shows which value was really sent.
        auto run = [](const QString& alias, double v) {
            Query q(alias);
            q.setSql({QStringLiteral("SELECT CAST(:v AS numeric) * 2 AS D")});
            q.paramByName(QStringLiteral("v")).setAsFloat(v);
            q.prepare();
            q.open();
            return q.fieldAt(0).asFloat();
        };
        QCOMPARE(run(QStringLiteral("data_base"), 2), 4.0);
        QCOMPARE(keptOn(QStringLiteral("data_base")), 1);

        // the host drops every prepared statement of its connection
        QVERIFY(QSqlQuery(host).exec(QStringLiteral("DEALLOCATE ALL")));
        QCOMPARE(run(QStringLiteral("data_base"), 3), 6.0);  // outside a transaction: run again at once
        QVERIFY(QSqlQuery(host).exec(QStringLiteral("DEALLOCATE ALL")));
        db->startTransaction();
        // Inside a transaction the failed run has already spoiled the transaction, so repeating
        // the statement at once could not succeed; the error goes to the caller instead.
        expectError([&] { run(QStringLiteral("data_base"), 4); }, QStringLiteral("does not exist"));
        db->rollback();  // inside one, the transaction is lost; the next run prepares it again
        QCOMPARE(run(QStringLiteral("data_base"), 4), 8.0);
        QCOMPARE(keptOn(QStringLiteral("data_base")), 1);

        // the host's own prepared statement
        QSqlQuery hosts(host);
        // Prepared by the host through Qt on the same session, so it lives beside the library's
        // statements and must survive whatever the library removes.
        QVERIFY(hosts.prepare(QStringLiteral("SELECT CAST(? AS integer) + 1")));
        // Returns false on any failure, and 41 + 1 = 42 shows that it is the host's statement that
        // ran. It refers to hosts itself, so it also works after hosts is assigned a new query
        // further down.
        auto hostsStillRuns = [&] {
            hosts.addBindValue(41);
            return hosts.exec() && hosts.next() && hosts.value(0).toInt() == 42;
        };
        QVERIFY(hostsStillRuns());

        // a second component on the same connection keeps its own copy under another name
        auto second = std::make_unique<Database>();
        second->setDatabaseName(QStringLiteral("Segunda"));
        second->adopt(host);
        QCOMPARE(run(QStringLiteral("segunda"), 5), 10.0);
        // Both components share one session, so either alias sees the statements of both: one copy
        // each.
        QCOMPARE(keptOn(QStringLiteral("data_base")), 2);
        second.reset();
        // Destroying the second component removes its copy alone; the first one's and the host's
        // remain usable.
        QCOMPARE(keptOn(QStringLiteral("data_base")), 1);
        QVERIFY(hostsStillRuns());
        QCOMPARE(run(QStringLiteral("data_base"), 6), 12.0);

        // the host opens its connection again: a new server process, nothing kept yet
        hosts = QSqlQuery();
        // The host's query is released before its connection is closed, so no statement is left
        // referring to the old session.
        host.close();
        QVERIFY(host.open());
        // The component was not told about the new session. It must notice that its statement is
        // gone, prepare it again and still return twice 7.
        QCOMPARE(run(QStringLiteral("data_base"), 7), 14.0);
        QCOMPARE(keptOn(QStringLiteral("data_base")), 1);
        hosts = QSqlQuery(host);
        QVERIFY(hosts.prepare(QStringLiteral("SELECT CAST(? AS integer) + 1")));
        // Destroyed while the host's connection is open, the one situation in which it can still
        // remove its statements from the server.
        db.reset();  // the component goes: its statements go, the host's stay
        QSqlQuery left(host);
        // Asked directly through the host, since no component is left. The first number counts the
        // library's statements and the second all of them, so 0 and 1 mean that just the host's
        // own is left.
        QVERIFY(left.exec(QStringLiteral("SELECT count(*) FILTER (WHERE name LIKE 'kavro\\_cf\\_%'),"
                                         " count(*) FROM pg_prepared_statements")) &&
                left.next());
        QCOMPARE(left.value(0).toInt(), 0);
        QCOMPARE(left.value(1).toInt(), 1);
        QVERIFY(hostsStillRuns());
    }

    void ownConnectionRunsAfterConnect() {
        Database own;
        own.setDatabaseName(QStringLiteral("propria"));
        own.setParams(
            {QStringLiteral("SERVER NAME=") + tdb->connectionString(), QStringLiteral("DEFAULT COMPANY=7")});
        QStringList ran;
        // Called on opening, when the connection already serves queries: the handler runs one on
        // the same alias. ran grows by one for each open().
        own.afterConnect = [&](Database& d) {
            Query q(d.databaseName());
            q.setSql({QStringLiteral("SELECT current_database() AS DB")});
            q.open();
            ran << q.fieldByName(QStringLiteral("DB")).asString();
        };
        // byName() raises an error for an unknown alias, whereas find(), used further down,
        // returns a null pointer.
        expectError([&] { Database::byName(QStringLiteral("nenhuma")); },
                    QStringLiteral("'nenhuma' not found"));
        own.open();
        QCOMPARE(ran, QStringList{tdb->name()});
        expectError([&] { own.setParams({}); }, QStringLiteral("connected"));
        // The refused setParams() left the earlier parameters in place, and their names are looked
        // up without regard to case.
        QCOMPARE(own.param(QStringLiteral("default company")), QStringLiteral("7"));
        own.close();
        QVERIFY(!own.connected());
        // the same server written the way a host writes its parameters: quoted values
        own.setParams({QStringLiteral("SERVER NAME=host='%1' port='%2' dbname='%3'")
                           .arg(TestDatabase::host())
                           .arg(TestDatabase::port())
                           .arg(tdb->name()),
                       QStringLiteral("USER NAME=") + TestDatabase::user()});
        // The server parameter's value contains equals signs and quotes of its own, so just the
        // first equals sign may separate name from value. Reaching the same database again shows
        // that it was read correctly.
        own.open();
        QCOMPARE(ran.size(), 2);
        QCOMPARE(ran.last(), tdb->name());
        own.close();

        Database bad;
        // A host that begins with a slash is a directory of local sockets to PostgreSQL's client
        // library, so this fails at once without waiting for a network.
        bad.setParams({QStringLiteral("SERVER NAME=host=/nonexistent port=1 dbname=x")});
        QVERIFY_THROWS_EXCEPTION(Error, bad.open());
        QVERIFY(!bad.connected());
    }

    void aliasesPerThreadWithoutCase() {
        QCOMPARE(Database::find(QStringLiteral("DATA_base")), db.get());
        Database other;
        // The comparison ignores case, so this spelling is the name db already has.
        expectError([&] { other.setDatabaseName(QStringLiteral("data_BASE")); }, QStringLiteral("Duplicate"));
        // Starts out non-null, so that the null found after the thread can come from the lookup
        // alone. Joining first makes it correct to read the variable here.
        Database* seenInThread = db.get();
        std::thread t([&] { seenInThread = Database::find(QStringLiteral("Data_Base")); });
        t.join();
        QVERIFY(seenInThread == nullptr);  // each thread has its own registry
    }

    void badInputGetsClearErrors() {
        Query q(QStringLiteral("sem_alias"));
        q.setSql({QStringLiteral("SELECT 1")});
        // The alias is resolved when the query opens, so constructing it and setting its text with
        // an unknown alias raises nothing.
        expectError([&] { q.open(); }, QStringLiteral("alias 'sem_alias' not found"));
        q.setDatabaseName(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("SELECT :a AS A")});
        expectError([&] { q.paramByName(QStringLiteral("b")); }, QStringLiteral("Parameter 'b' not found"));
        // A parameter that was never given a value is an error, not a silent NULL; a NULL has to
        // be set on purpose, as typedNulls does with clear().
        expectError([&] { q.open(); }, QStringLiteral("No value for parameter 'a'"));
        Param& a = q.paramByName(QStringLiteral("a"));
        a.setDataType(FieldType::Integer);
        // The declared type is checked when the value is set, and the message names the parameter.
        // The text "10" is accepted next, because it reads as a whole number.
        expectError([&] { a.setValue(Value::fromString(QStringLiteral("dez"))); },
                    QStringLiteral("parameter 'a'"));
        a.setValue(Value::fromString(QStringLiteral("10")));
        q.open();
        expectError([&] { q.fieldByName(QStringLiteral("NAO_HA")); },
                    QStringLiteral("Field 'NAO_HA' not found"));
        q.setSql({QString()});
        expectError([&] { q.open(); }, QStringLiteral("No SQL"));
        // The condition matches no row, so nothing changes even though the server runs the
        // statement. open() demands rows to read; statements without any go through execSQL().
        q.setSql({QStringLiteral("UPDATE kavro_fis.empresa SET razao_social = razao_social WHERE false")});
        expectError([&] { q.open(); }, QStringLiteral("no result set"));
    }

    void sessionTablesArePrivate() {
        tdb->exec(QStringLiteral(
            "INSERT INTO kavro.kavro_session (name, c_value, n_value) VALUES ('*BDE*OUTRA', 'x', 1)"));
        // The same key, 1, is used by both sessions on purpose: if the rows were shared, the list
        // read below would contain 99 beside 5.
        tdb->exec(QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, 99)"));
        Query q(QStringLiteral("data_base"));
        q.setSql({QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, :n)")});
        q.paramByName(QStringLiteral("n")).setAsFloat(5);
        q.execSQL();
        q.setSql({QStringLiteral("SELECT (SELECT count(*) FROM kavro.kavro_session) AS SESSOES,"),
                  QStringLiteral("       (SELECT string_agg(numero::text, ',') FROM kavro.clausula_in WHERE "
                                 "chave = 1) AS LISTA")});
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("SESSOES")).asInteger(), 0);
        QCOMPARE(q.fieldByName(QStringLiteral("LISTA")).asString(), QStringLiteral("5"));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(numero::text, ',') FROM kavro.clausula_in"))
                     .toString(),
                 QStringLiteral("99"));
        // a new session does not inherit the rows of one that ended
        host.close();
        QVERIFY(host.open());
        db->adopt(host);
        q.close();
        q.open();
        // string_agg() over no rows yields NULL, so NULL here means that the 5 written by the
        // earlier session is gone.
        QVERIFY(q.fieldByName(QStringLiteral("LISTA")).isNull());
    }

    void shiftedServerClock() {
        Query q(QStringLiteral("data_base"));
        // Both times come from the same statement, so the difference does not depend on how fast
        // the test runs. The statement's time is cut to whole seconds to match what
        // kavro.sysdate() returns.
        q.setSql(
            {QStringLiteral("SELECT EXTRACT(epoch FROM kavro.sysdate() - date_trunc('second', "
                            "statement_timestamp()::timestamp)) AS DIF")});
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("DIF")).asFloat(), 0.0);
        q.close();
        Query set(QStringLiteral("data_base"));
        // The last argument, false, keeps the setting for the session and not just for the
        // transaction, so it still holds when q runs next on the same connection.
        set.setSql({QStringLiteral("SELECT set_config('kavro.deslocamento_relogio', :d, false) AS S")});
        set.paramByName(QStringLiteral("d")).setAsString(QStringLiteral("-3 hours"));
        set.open();
        q.open();
        // Three hours back are -10800 seconds. The closed query had to be opened again to see the
        // shift.
        QCOMPARE(q.fieldByName(QStringLiteral("DIF")).asFloat(), -3 * 3600.0);
    }

    void storedProcedureParametersFromTheCatalog() {
        tdb->exec(QStringLiteral("CREATE TABLE chamadas (ano numeric, numero numeric, obs text)"));
        tdb->exec(
            QStringLiteral("CREATE PROCEDURE kavro_mat.proc_teste(p_ano numeric, p_numero numeric, p_obs "
                           "text DEFAULT 'padrão')"
                           " LANGUAGE sql AS $$ INSERT INTO chamadas VALUES (p_ano, p_numero, p_obs) $$"));
        StoredProc sp(QStringLiteral("data_base"));
        // The procedure was created with a lower-case name, and the capitals given here must still
        // find it.
        sp.setStoredProcName(QStringLiteral("KAVRO_MAT.PROC_TESTE"));
        sp.prepare();
        // Nobody declared these parameters: prepare() took their names and types from the server's
        // catalog. numeric becomes Float and text becomes String.
        QCOMPARE(sp.params().count(), 3);
        QCOMPARE(sp.paramByName(QStringLiteral("P_ANO")).dataType(), FieldType::Float);
        QCOMPARE(sp.paramByName(QStringLiteral("p_obs")).dataType(), FieldType::String);
        sp.paramByName(QStringLiteral("P_ANO")).setValue(Value::fromInt(2026));
        sp.paramByName(QStringLiteral("P_NUMERO")).setValue(Value::fromDouble(15));
        sp.execProc();  // the unset parameter takes the procedure's default
        // One row with the two given numbers and the default text shows that P_OBS was left out of
        // the call, not sent as NULL.
        QCOMPARE(
            tdb->scalar(QStringLiteral("SELECT ano || '/' || numero || ' ' || obs FROM chamadas")).toString(),
            QStringLiteral("2026/15 padrão"));

        StoredProc missing(QStringLiteral("data_base"));
        missing.setStoredProcName(QStringLiteral("KAVRO_MAT.NAO_EXISTE"));
        expectError([&] { missing.prepare(); }, QStringLiteral("not found"));
        // A text that is not a procedure name gets an error of its own, apart from a proper name
        // that does not exist.
        missing.setStoredProcName(QStringLiteral("x; DROP TABLE chamadas"));
        expectError([&] { missing.prepare(); }, QStringLiteral("Invalid procedure name"));
    }

    void genericEngineOnAQtConnection() {
        // The engine that serves the other drivers, exercised here on the same server.
        auto engine = createQtEngine(host);
        // This engine works below Query: the text is parsed first, and the values are passed
        // beside it as a list that carries names and types.
        const ParsedSql select =
            parseSql(QStringLiteral("SELECT CAST(:a AS integer) + 1 AS n, CAST(:b AS text) AS t"));
        ResultSet rs = engine->execute(select, {BoundParam{"a", FieldType::Integer, Value::fromInt(41)},
                                                BoundParam{"b", FieldType::String, Value::null()}});
        QVERIFY(rs.hasRows);
        QCOMPARE(rs.rows.size(), 1);
        // 41 + 1: the value arrived as an integer, and the second column keeps its typed NULL.
        QCOMPARE(rs.rows.at(0).at(0).toInt(), 42);
        QVERIFY(rs.rows.at(0).at(1).isNull());
        tdb->exec(QStringLiteral("CREATE TABLE g (n int)"));
        rs = engine->execute(parseSql(QStringLiteral("INSERT INTO g SELECT generate_series(1, :k)")),
                             {BoundParam{"k", FieldType::Integer, Value::fromInt(3)}});
        // The series from 1 to 3 inserts three rows. A statement without a result set reports how
        // many rows it touched instead.
        QCOMPARE(rs.rowsAffected, 3);
        QVERIFY_THROWS_EXCEPTION(Error, engine->execute(parseSql(QStringLiteral("SELECT * FROM nada")), {}));
    }
};

// Runs on a QCoreApplication without any window system, which still provides the event loop that
// the packet cases depend on. The moc file is included because the Q_OBJECT class is defined in
// this source and not in a header.
QTEST_GUILESS_MAIN(TstQuery)
#include "tst_query.moc"
