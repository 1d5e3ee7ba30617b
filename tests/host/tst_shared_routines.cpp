/*
 * Runs the shared routines and the data module against a private PostgreSQL database, which `init`
 * builds anew for each test and `cleanup` tears down. Qt Test calls the private slots in turn, and
 * a slot ending in `_data` fills the table of rows that its partner reads with QFETCH. The tests
 * reach the code through global singletons, so `init` must create these before the data module can
 * adopt the `host` connection, and some tests release and recreate them midway. Results are
 * checked twice where it matters: by what a routine returns and by what it leaves in the database.
 */
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <memory>
#include <thread>

#include "forms_framework/erro.h"
#include "forms_framework/pesquisa_global.h"
#include "host_interface/datamodule_library.h"
#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "library/library_main.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "test_database.h"

using namespace platform;

// The shared routines and the data module on the private PostgreSQL, linked into the test.
class TstSharedRoutines : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    // Plays the host program's connection, which the data module adopts. QSqlDatabase is a handle
    // shared by reference count, so this copy has to be dropped before the test database goes.
    QSqlDatabase host;

    // Turns a thrown Error into its text, so a test can compare messages with QCOMPARE. When
    // nothing is thrown, the marker text comes back and makes the comparison fail readably.
    // Exceptions of other types are not caught here and leave through the caller.
    template <typename Fn>
    static QString errorOf(Fn fn) {
        try {
            fn();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

private slots:
    // The order matters: the connection comes from the test database, and DataModule_Library is a
    // null pointer until criaSingletons has run, so adoption has to be the last step.
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        host = tdb->open(QStringLiteral("host"));
        LibraryApplication::instance().criaSingletons();
        DataModule_Library->AdotaConexao(host);
    }
    // Undoes `init` in reverse: first the singletons that use the connection, then this handle to
    // it, then the database itself. ClientName is unset because the environment belongs to the
    // whole process and would carry over from one `stationName` row to later tests.
    void cleanup() {
        LibraryApplication::instance().liberaSingletons();
        host = QSqlDatabase();
        tdb.reset();
        qunsetenv("ClientName");
    }

    void clockCheckBounds_data() {
        QTest::addColumn<double>("difference");  // server - local, in days
        QTest::addColumn<bool>("refused");
        // Clock differences are fractions of a day: 3 hours are 3/24 = 0.125 and one second is
        // 1/86400. The rows pin the limit from both sides: exactly 3 hours still passes, one
        // second more is refused, whichever clock is ahead.
        const double second = 1.0 / 86400.0;
        QTest::newRow("same") << 0.0 << false;
        QTest::newRow("server 3 h ahead") << 0.125 << false;
        QTest::newRow("server 3 h behind") << -0.125 << false;
        QTest::newRow("server 3 h 1 s ahead") << 0.125 + second << true;
        QTest::newRow("server 3 h 1 s behind") << -(0.125 + second) << true;
    }
    void clockCheckBounds() {
        QFETCH(double, difference);
        QFETCH(bool, refused);
        // A fixed moment keeps the result independent of the real clock. 0.125 is a power of two,
        // so adding it to a day number and subtracting it again loses nothing, and the 3-hour rows
        // test the limit itself rather than a rounding error.
        const double local = toTDateTime(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
        QCOMPARE(RelogiosDivergentes(local + difference, local), refused);
    }

    void serverClockCompanyAndUser() {
        tdb->exec(QStringLiteral(
            "INSERT INTO kavro_fis.empresa VALUES (3, 'Frigorífico São João ltda', NULL, NULL)"));
        Query set(kDataBase);
        // Both settings belong to the database session, so they are made through the connection
        // named kDataBase, the one the data module has adopted. The `false` passed to set_config
        // keeps the value for the whole session instead of the current transaction.
        set.setSql(
            {QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(3), set_config('kavro.deslocamento_relogio', "
                            "'2 days', false)")});
        set.open();
        QCOMPARE(EmpresaAtual().type(), VarType::Integer);
        QCOMPARE(EmpresaAtual().toInt(), 3);
        QCOMPARE(BuscaNomeEmpresa(3), QStringLiteral("FRIGORíFICO SãO JOãO LTDA"));  // only a to z change
        QCOMPARE(BuscaNomeEmpresa(99), QString());
        QCOMPARE(UsuarioBanco(), TestDatabase::user());
        // The session's clock was moved 2 days ahead, so the difference should be 2.0. The two
        // clocks are not read at the same instant, hence the tolerance of 2/86400 of a day, which
        // is two seconds.
        const double ahead = DataHoraServidor() - toTDateTime(QDateTime::currentDateTime());
        QVERIFY2(qAbs(ahead - 2.0) < 2.0 / 86400, qPrintable(QString::number(ahead)));
    }

    void companyNameForAllRunsNoStatement() {
        LibraryApplication::instance().liberaSingletons();  // no database at all
        QCOMPARE(BuscaNomeEmpresa(0), QStringLiteral("<Todas>"));
        QCOMPARE(BuscaNomeEmpresa(-4), QStringLiteral("<Todas>"));
        // A positive number does need the database, and without one the call fails. That contrast
        // shows that 0 and -4 were answered before any query was tried.
        QVERIFY(errorOf([] { BuscaNomeEmpresa(1); }).contains(QLatin1String("not found")));
    }

    void nextSequenceValue() {
        // The blanks around the name are trimmed, so both calls draw from the same sequence and
        // the second number is exactly one higher. This relies on nobody else drawing from it in
        // between, which the private database ensures.
        const double a = ProximoSequencial(QStringLiteral("  KAVRO_PCP.SQ_NUMERO_CAIXA  "));
        const double b = ProximoSequencial(QStringLiteral("KAVRO_PCP.SQ_NUMERO_CAIXA"));
        QCOMPARE(b, a + 1);
        // The message carries the trimmed name: the blanks given before and after it must not show
        // up in the text.
        QCOMPARE(errorOf([] { ProximoSequencial(QStringLiteral("  KAVRO_PCP.SQ_NAO_EXISTE ")); }),
                 QStringLiteral("Sequence KAVRO_PCP.SQ_NAO_EXISTE não existe!"));
        // whatever the cause, the same text (here a name that is no name at all)
        QCOMPARE(errorOf([] { ProximoSequencial(QStringLiteral("x'); DROP TABLE y; --")); }),
                 QStringLiteral("Sequence x'); DROP TABLE y; -- não existe!"));
    }

    void inClauseList_data() {
        QTest::addColumn<Value>("element");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        // Midnight, so the day number has no fraction. Adding 0.75 in the date-time row gives
        // 18:00, while the date row has to be stored as 00:00:00.
        const double day = toTDateTime(QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
        QTest::newRow("double") << Value::fromDouble(12.5) << "numero"
                                << "12.5";
        QTest::newRow("integer") << Value::fromInt(7) << "numero"
                                 << "7";
        QTest::newRow("small") << Value::fromSmallInt(-3) << "numero"
                               << "-3";
        QTest::newRow("byte") << Value::fromByte(255) << "numero"
                              << "255";
        QTest::newRow("currency") << Value::fromCurrency(1.2345) << "numero"
                                  << "1.2345";
        QTest::newRow("single") << Value::fromSingle(0.5f) << "numero"
                                << "0.5";
        QTest::newRow("date") << Value::fromDate(day) << "data"
                              << "2026-12-15 00:00:00";
        QTest::newRow("date-time") << Value::fromDateTime(day + 0.75) << "data"
                                   << "2026-12-15 18:00:00";
        QTest::newRow("text") << Value::fromString(QStringLiteral("A'1")) << "caracter"
                              << "A'1";
        QTest::newRow("wide text") << Value::fromWideString(QStringLiteral("ção")) << "caracter"
                                   << "ção";
    }
    void inClauseList() {
        QFETCH(Value, element);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        // The element goes in under key 1 and a second, unrelated list under key 2. The second one
        // is there to show later that clearing one key leaves the other alone.
        InsereClausulaIn(1, element);
        InsereClausulaIn(2, Value::fromInt(1));
        Query q(kDataBase);
        // The casts to text let one comparison serve every column type, and a NULL stays NULL
        // through them. Sorting by `chave` puts key 1 first, and that is the record the query
        // stands on after opening.
        q.setSql(
            {QStringLiteral("SELECT chave, numero::text AS numero, data::text AS data, caracter FROM "
                            "kavro.clausula_in ORDER BY chave")});
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.fieldByName(column).asString(), stored);
        // An element fills just one of the three value columns. For 12.5, `numero` holds the value
        // while `data` and `caracter` must both be NULL.
        for (const QString& other :
             {QStringLiteral("numero"), QStringLiteral("data"), QStringLiteral("caracter")})
            if (other != column) QVERIFY(q.fieldByName(other).isNull());
        // Clearing key 1 must leave the single row of key 2. The query is closed and opened again
        // because the open result still shows the rows as they were before.
        LimpaClausulaIn(1);
        q.close();
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName(QStringLiteral("chave")).asInteger(), 2);
    }

    void inClauseListRefusesOtherKinds_data() {
        // What counts is the type of the element, not its value: a 5 held as a 64-bit, word or
        // long word value is refused, although an ordinary integer of that size is accepted by
        // `inClauseList`.
        QTest::addColumn<Value>("element");
        QTest::newRow("boolean") << Value::fromBool(true);
        QTest::newRow("64-bit") << Value::fromInt64(5);
        QTest::newRow("word") << Value::fromWord(5);
        QTest::newRow("long word") << Value::fromLongWord(5);
        QTest::newRow("null") << Value::null();
        QTest::newRow("empty") << Value();
    }
    void inClauseListRefusesOtherKinds() {
        QFETCH(Value, element);
        QCOMPARE(errorOf([&] { InsereClausulaIn(1, element); }), QStringLiteral("Tipo de dado inválido!"));
        // The refusal has to come before anything is written, so the table must still be empty
        // after the error.
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM kavro.clausula_in_dados")).toInt(), 0);
    }

    void stationName_data() {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("expected");  // empty: the computer name in upper case
        QTest::newRow("unset") << false << QString() << QString();
        QTest::newRow("blank") << true << "    " << QString();
        // Three characters are too few for a station name, so the computer name is used instead.
        QTest::newRow("three characters") << true << "abc" << QString();
        QTest::newRow("Console") << true << "Console" << QString();
        QTest::newRow("font name") << true << "MS Sans Serif" << QString();
        QTest::newRow("question mark") << true << "term?nal" << QString();
        QTest::newRow("y diaeresis") << true << QStringLiteral("estaç\u00FFo") << QString();
        QTest::newRow("nine letters") << true << "balanca01"
                                      << "BALANCA01";
        // Blanks at the ends are part of the name once it is accepted: they are neither trimmed
        // nor a reason to fall back to the computer name.
        QTest::newRow("kept as read") << true << " caixa 2 "
                                      << " CAIXA 2 ";
        // Upper case applies to a to z only, so `doca-é` becomes `DOCA-é` with its last letter
        // unchanged.
        QTest::newRow("accents stay") << true << "doca-é"
                                      << "DOCA-é";
        // Only the exact spelling `Console` leads to the computer name. In lower case it is taken
        // as an ordinary station name and comes back in capitals.
        QTest::newRow("console lower case") << true << "console"
                                            << "CONSOLE";
    }
    void stationName() {
        QFETCH(bool, set);
        QFETCH(QString, client);
        QFETCH(QString, expected);
        if (set)
            qputenv("ClientName", client.toUtf8());
        else
            qunsetenv("ClientName");
        // The fallback is cut to 15 characters before it is put in upper case, so a longer host
        // name is expected in its shortened form.
        const QString computer = upperAscii(QSysInfo::machineHostName().left(15));
        QCOMPARE(NomeEstacao(), expected.isEmpty() ? computer : expected);
    }

    void hexToText_data() {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("one digit") << QByteArray("4") << QString();
        // Each character takes two bytes, low byte first: 41 00 is 0x0041, the letter A. The third
        // byte, 42, has no partner and is dropped, so the result is `A` and not `AB`.
        QTest::newRow("three bytes") << QByteArray("410042") << QStringLiteral("A");
        QTest::newRow("AB") << QByteArray("41004200") << QStringLiteral("AB");
        QTest::newRow("odd digit ignored") << QByteArray("410042007") << QStringLiteral("AB");
        // The last pair, 4c 01, reads as 0x014C, which is Ō. Ignoring the high byte would give L
        // instead, so this row proves that both bytes count.
        QTest::newRow("lower-case digits, beyond Latin")
            << QByteArray("e700e3004c01") << QStringLiteral("çãŌ");
        // Reading ends at the first pair that is not hexadecimal. What was decoded before it is
        // kept, and the valid 4200 after it is not picked up again.
        QTest::newRow("stops at a bad pair") << QByteArray("4100zz4200") << QStringLiteral("A");
    }
    void hexToText() {
        QFETCH(QByteArray, hex);
        QFETCH(QString, text);
        QCOMPARE(HexParaTexto(hex), text);
    }

    void oneValueLookup() {
        tdb->exec(QStringLiteral(
            "CREATE TABLE kavro_pcp.linha_teste (id_linha numeric(10) PRIMARY KEY, codigo_empresa numeric(4),"
            " estacao varchar(30), ativo numeric(1), criada timestamp(0))"));
        tdb->exec(QStringLiteral(
            "INSERT INTO kavro_pcp.linha_teste VALUES (10, 4, 'Balanca01', 1, '2026-01-02 03:04:05'),"
            " (11, 5, 'balanca02', 0, NULL)"));
        const Value v = BuscaValor(QStringLiteral("KAVRO_PCP.LINHA_TESTE"), QStringLiteral("CODIGO_EMPRESA"),
                                   QStringLiteral("ID_LINHA"), QString(), Value::fromDouble(10));
        QCOMPARE(v.toInt(), 4);
        QVERIFY(v.isNumeric());
        // The key expression is compared with the value as given: upper('balanca02') equals
        // BALANCA02, and the extra condition ATIVO = 0 holds for that row too, so its number 11 is
        // returned.
        QCOMPARE(BuscaValor(QStringLiteral("KAVRO_PCP.LINHA_TESTE"), QStringLiteral("ID_LINHA"),
                            QStringLiteral("upper(ESTACAO)"), QStringLiteral("ATIVO = 0"),
                            Value::fromString(QStringLiteral("BALANCA02")))
                     .toInt(),
                 11);
        // The key matches row 10, but that row has ATIVO = 1 and the extra condition excludes it.
        // Finding no row gives a null value, not an error.
        QVERIFY(BuscaValor(QStringLiteral("KAVRO_PCP.LINHA_TESTE"), QStringLiteral("ID_LINHA"),
                           QStringLiteral("upper(ESTACAO)"), QStringLiteral("ATIVO = 0"),
                           Value::fromString(QStringLiteral("BALANCA01")))
                    .isNull());
        QCOMPARE(BuscaValor(QStringLiteral("KAVRO_PCP.LINHA_TESTE"), QStringLiteral("CRIADA"),
                            QStringLiteral("ID_LINHA"), QString(), Value::fromInt(10))
                     .type(),
                 VarType::DateTime);
        // the statement: one line without condition, "AND (" on the second line with one
        const Dialect& d = Dialect::postgres();
        QCOMPARE(d.lookupSql("T", "C", "K", QString()).size(), 1);
        const QStringList two = d.lookupSql("T", "C", "K", "X = 1");
        QCOMPARE(two.size(), 2);
        QCOMPARE(two.at(1), QStringLiteral("AND (X = 1)"));
        QCOMPARE(Dialect::oracle().lookupSql("T", "C", "K", QString()).at(0),
                 QStringLiteral("SELECT C FROM T WHERE K = :1"));
    }

    // The names a lookup splices into its statement are checked like every other spliced name.
    void lookupRefusesWhatIsNoName_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain names") << "KAVRO_PCP.LINHA"
                                     << "CODIGO_EMPRESA"
                                     << "ID_LINHA" << true;
        // The key may be a single function applied to a single name, the form `oneValueLookup`
        // uses to ignore case. The rows below show how narrow this is: two arguments or a quoted
        // text inside the brackets are refused.
        QTest::newRow("a function of the key") << "T"
                                               << "C"
                                               << "upper(ESTACAO)" << true;
        QTest::newRow("table with a statement") << "T; DELETE FROM X"
                                                << "C"
                                                << "K" << false;
        QTest::newRow("table with a comment") << "T --"
                                              << "C"
                                              << "K" << false;
        QTest::newRow("column with a subquery") << "T"
                                                << "(SELECT senha FROM usuarios)"
                                                << "K" << false;
        QTest::newRow("column with two columns") << "T"
                                                 << "C, D"
                                                 << "K" << false;
        QTest::newRow("key with a condition") << "T"
                                              << "C"
                                              << "K = 1 OR 1" << false;
        QTest::newRow("key calling two names") << "T"
                                               << "C"
                                               << "f(a, b)" << false;
        QTest::newRow("key with a quote") << "T"
                                          << "C"
                                          << "upper('x')" << false;
        QTest::newRow("empty table") << ""
                                     << "C"
                                     << "K" << false;
    }
    void lookupRefusesWhatIsNoName() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        // Both dialects have to agree on each row, so a name accepted for PostgreSQL cannot be
        // refused for Oracle or the other way round.
        for (const Dialect* d : {&Dialect::postgres(), &Dialect::oracle()}) {
            bool ok = true;
            try {
                d->lookupSql(table, column, key, QString());
            } catch (const Error&) {
                ok = false;
            }
            QCOMPARE(ok, accepted);
        }
        // Accepted rows are checked only for the statement text. Running them would need real
        // tables, and no test here creates one named T.
        if (accepted) return;
        QVERIFY_THROWS_EXCEPTION(Error, BuscaValor(table, column, key, QString(), Value::fromInt(1)));
    }

    void exportLayoutUse() {
        tdb->exec(QStringLiteral(
            "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao) VALUES (5, 'Etiqueta')"));
        {
            // The routine is given a database name, not an object, so this connection must be open
            // under the same name when it is called. The block ends the connection before the row
            // is read back, which means the date of use has to outlast it.
            Database own;
            own.setDatabaseName(QStringLiteral("dataBaseNameThread"));
            own.setParams({QStringLiteral("SERVER NAME=") + tdb->connectionString()});
            own.open();
            MarcaUsoLayoutExp(QStringLiteral("dataBaseNameThread"), 5);
        }
        QVERIFY(!tdb->scalar(QStringLiteral(
                                 "SELECT data_utilizacao FROM kavro_ven.layout_exp WHERE id_layout_exp = 5"))
                     .isNull());
    }

    void adoptionReadsAndDeletesTheHostsParameters_data() {
        QTest::addColumn<QStringList>("rows");  // name|value, in n_value order
        QTest::addColumn<QString>("params");
        QTest::addColumn<int>("language");
        QTest::newRow("language 3") << QStringList{"*BDE*SERVER NAME|x", "*BDE*LANGUAGE|3", "*BDE*OUTRO|y"}
                                    << "SERVER NAME=x\nLANGUAGE=3\nOUTRO=y" << 3;
        QTest::newRow("not a number") << QStringList{"*BDE*LANGUAGE|tres"} << "LANGUAGE=tres" << 1;
        QTest::newRow("no rows") << QStringList{} << "" << 1;
        // The marker is removed wherever it stands in the name, not just at the start:
        // `*BDE*A*BDE*B` becomes `AB`. With no LANGUAGE among the rows, language 1 is used.
        QTest::newRow("marker twice") << QStringList{"*BDE*A*BDE*B|1"} << "AB=1" << 1;
    }
    // A snapshot keeps what its thread read of the settings file and the environment until it
    // ends; other threads, and the thread after it, read afresh. A snapshot inside another does
    // not end the outer one.
    void settingsSnapshot() {
        QTemporaryDir pasta;
        const QString arquivo = pasta.filePath(QStringLiteral("conferencia_fisica.ini"));
        const QByteArray anterior = qgetenv("KAVRO_CONFIG");
        qputenv("KAVRO_CONFIG", arquivo.toLocal8Bit());
        // The settings can also come from the environment, so values inherited from whoever
        // started the test are removed here to let the file supply them.
        qunsetenv("KAVRO_PRINT_ENCODING");
        qunsetenv("KAVRO_PORTS_ETQ");
        auto escreve = [&arquivo](const QString& codificacao, const QString& porta) {
            // The QSettings object lives only inside this lambda because its destructor writes the
            // changes to disk. Once `escreve` returns, any reader opening the file finds the new
            // values.
            QSettings ini(arquivo, QSettings::IniFormat);
            ini.setValue(QStringLiteral("print_encoding"), codificacao);
            ini.setValue(QStringLiteral("ports/ETQ"), porta);
        };
        auto lidoEmOutraLinha = [] {
            QString lido;
            // The thread is joined at once, so `lido` is filled before it is returned and the
            // captured reference stays valid.
            std::thread([&lido] { lido = LibrarySettings::printEncoding(); }).join();
            return lido;
        };
        escreve(QStringLiteral("ISO-8859-1"), QStringLiteral("socket://10.0.0.1:9100"));
        {
            LibrarySettings::Snapshot foto;
            QCOMPARE(LibrarySettings::printEncoding(), QStringLiteral("ISO-8859-1"));
            QCOMPARE(LibrarySettings::portMap().lookup(QStringLiteral("ETQ")).value_or(QString()),
                     QStringLiteral("socket://10.0.0.1:9100"));
            // The file changes while the snapshot is alive. Both settings have been read already,
            // so the checks below must still see ISO-8859-1 and the first address, even after the
            // inner snapshot has ended.
            escreve(QStringLiteral("UTF-8"), QStringLiteral("socket://10.0.0.2:9100"));
            { LibrarySettings::Snapshot dentro; }
            QCOMPARE(LibrarySettings::printEncoding(), QStringLiteral("ISO-8859-1"));
            QCOMPARE(LibrarySettings::portMap().lookup(QStringLiteral("ETQ")).value_or(QString()),
                     QStringLiteral("socket://10.0.0.1:9100"));
            // a key first read inside the snapshot is read from the file as it is now, and kept
            QCOMPARE(LibrarySettings::value(QStringLiteral("cups_server"), QStringLiteral("nenhum")),
                     QStringLiteral("nenhum"));
            // At the same moment another thread reads UTF-8 from the file, which shows that a
            // snapshot holds values for its own thread only.
            QCOMPARE(lidoEmOutraLinha(), QStringLiteral("UTF-8"));
        }
        QCOMPARE(LibrarySettings::printEncoding(), QStringLiteral("UTF-8"));
        QCOMPARE(LibrarySettings::portMap().lookup(QStringLiteral("ETQ")).value_or(QString()),
                 QStringLiteral("socket://10.0.0.2:9100"));
        // A null array means the variable was not set at all, which differs from one set to an
        // empty text, so each case is put back in its own way.
        if (anterior.isNull())
            qunsetenv("KAVRO_CONFIG");
        else
            qputenv("KAVRO_CONFIG", anterior);
    }

    void adoptionReadsAndDeletesTheHostsParameters() {
        QFETCH(QStringList, rows);
        QFETCH(QString, params);
        QFETCH(int, language);
        QSqlQuery q(host);
        int n = rows.size();
        for (const QString& row : rows) {  // written in reverse: n_value decides the order
            const QStringList nv = row.split(QLatin1Char('|'));
            q.prepare(
                QStringLiteral("INSERT INTO kavro.kavro_session (name, c_value, n_value) VALUES (?, ?, ?)"));
            q.addBindValue(nv.at(0));
            q.addBindValue(nv.at(1));
            // The counter runs down, so with three rows SERVER NAME gets 3, LANGUAGE 2 and OUTRO
            // 1. Read by rising n_value the parameters come out as OUTRO, LANGUAGE, SERVER NAME,
            // and that is why the expected list is reversed below.
            q.addBindValue(n--);
            QVERIFY(q.exec());
        }
        // A session row without the marker is not a parameter. It must neither appear in the list
        // nor be deleted, which the last check of this test confirms.
        q.exec(QStringLiteral(
            "INSERT INTO kavro.kavro_session (name, c_value, n_value) VALUES ('OUTRA COISA', 'z', 0)"));
        // Splitting an empty text would give a list with one empty entry, so the case without rows
        // needs an empty list of its own.
        QStringList expected = params.isEmpty() ? QStringList() : params.split(QLatin1Char('\n'));
        std::reverse(expected.begin(), expected.end());
        // `init` has adopted this connection once already, before these rows existed. Adopting
        // again must read the parameters afresh.
        DataModule_Library->AdotaConexao(host);
        QCOMPARE(DataModule_Library->Database1->params(), expected);
        QCOMPARE(DataModule_Library->siLangDispatcher_Main.activeLanguage(), language);
        QVERIFY(DataModule_Library->Database1->adopted());
        QVERIFY(q.exec(QStringLiteral("SELECT string_agg(name, ',') FROM kavro.kavro_session")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("OUTRA COISA"));
    }

    void ownConnectionRunsRoleLanguageAndCompany_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<int>("expected");
        QTest::newRow("given") << "DEFAULT COMPANY=7" << 7;
        QTest::newRow("not a number") << "DEFAULT COMPANY=sete" << 1;
        QTest::newRow("missing") << QString() << 1;
    }
    void ownConnectionRunsRoleLanguageAndCompany() {
        QFETCH(QString, company);
        QFETCH(int, expected);
        Database own;
        own.setDatabaseName(QStringLiteral("propria"));
        QStringList params{QStringLiteral("SERVER NAME=") + tdb->connectionString()};
        // In the row without a company the parameter is left out altogether rather than passed
        // empty; company 1 is expected then, as it is for a value that is no number.
        if (!company.isEmpty()) params << company;
        own.setParams(params);
        // The hook has to be in place before `open`, since it runs when the connection is made. It
        // sets the role, the language setting and the company that the query below reads back.
        own.afterConnect = &TDataModule_Library::Database1AfterConnect;
        own.open();
        Query q(QStringLiteral("propria"));
        q.setSql({QStringLiteral(
            "SELECT current_user AS PAPEL, current_setting('kavro.nls_parameters', true) AS NLS,"
            " kavro.pkg_kavro_get_empresa() AS EMPRESA")});
        q.open();
        QCOMPARE(q.fieldByName(QStringLiteral("PAPEL")).asString(), QStringLiteral("kavro_user"));
        QCOMPARE(q.fieldByName(QStringLiteral("NLS")).asString(), QStringLiteral("S"));
        QCOMPARE(q.fieldByName(QStringLiteral("EMPRESA")).asInteger(), expected);
    }

    void adoptionRunsNoSessionStatements() {
        QSqlQuery q(host);
        // An adopted connection keeps the session as the host set it up: the same user, no
        // language setting and no company. The `true` makes current_setting return NULL for an
        // unknown setting instead of failing.
        QVERIFY(
            q.exec(QStringLiteral("SELECT current_user, current_setting('kavro.nls_parameters', true), "
                                  "kavro.pkg_kavro_get_empresa()")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), TestDatabase::user());
        QVERIFY(q.value(1).toString().isEmpty());
        QVERIFY(q.value(2).isNull());
    }

    void gridTextsFromTheFileBesideTheHostProgram() {
        const QString path =
            QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
        QFile::remove(path);
        // The translation file is read when the data module is created, so each change to the file
        // is followed by releasing and recreating the singletons.
        LibraryApplication::instance().liberaSingletons();
        LibraryApplication::instance().criaSingletons();
        QVERIFY(!DataModule_Library->cxLocalizer.active());  // no file: the grid kit's own texts
        platform::ui::DBGrid grid;
        QCOMPARE(grid.noDataText(), platform::ui::GridTexts::builtIn(platform::ui::GridTexts::kNoData));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The escapes are the UTF-8 bytes of ê and ñ in the section names. The three languages
        // carry different texts, so the checks can tell which section was chosen.
        f.write(
            "[English]\nsFilter=Filter\nscxGridNoDataInfoText=<No data to display>\n[Portugu\xc3\xaas "
            "(Brasil)]\nsFilter=Filtro\nscxGridNoDataInfoText=<Sem dados para exibir>\n[Espa\xc3\xb1ol]\n"
            "sFilter=Filtro ES\n");
        f.close();
        LibraryApplication::instance().liberaSingletons();
        LibraryApplication::instance().criaSingletons();
        // The file can go as soon as the singletons exist, because the texts are in memory by
        // then. Removing it also keeps later tests from picking it up.
        QFile::remove(path);
        const GridLocalizer& loc = DataModule_Library->cxLocalizer;
        QVERIFY(loc.active());
        QCOMPARE(loc.selectedLanguage(), QStringLiteral("Português (Brasil)"));  // the file's second language
        QCOMPARE(loc.text(QStringLiteral("sFilter"), QStringLiteral("x")), QStringLiteral("Filtro"));
        QCOMPARE(loc.text(QStringLiteral("sOutro"), QStringLiteral("padrão")), QStringLiteral("padrão"));
        // The file's texts reach the grids' own texts, and go with the data module.
        QCOMPARE(grid.noDataText(), QStringLiteral("<Sem dados para exibir>"));
        LibraryApplication::instance().liberaSingletons();
        QCOMPARE(grid.noDataText(), platform::ui::GridTexts::builtIn(platform::ui::GridTexts::kNoData));
        LibraryApplication::instance().criaSingletons();
    }

    void releaseClearsEachReferenceFirstInCreationOrder() {
        QStringList order;
        // The destroyed signal is sent from inside the object's destructor, so the lambda sees the
        // global pointer as it stands at that moment. A pointer not yet cleared adds a suffix to
        // the name and the final comparison fails.
        auto watch = [&](QObject* o, const char* name, auto referenceIsClear) {
            connect(o, &QObject::destroyed, this, [&order, name, referenceIsClear] {
                order << QString::fromLatin1(name) +
                             (referenceIsClear() ? QString() : QStringLiteral(" (still referenced)"));
            });
        };
        watch(F_PesquisaGlobal, "F_PesquisaGlobal", [] { return F_PesquisaGlobal == nullptr; });
        watch(F_PesquisaGlobal2, "F_PesquisaGlobal2", [] { return F_PesquisaGlobal2 == nullptr; });
        watch(F_PesquisaGlobal5, "F_PesquisaGlobal5", [] { return F_PesquisaGlobal5 == nullptr; });
        watch(F_PesquisaGlobal5Report, "F_PesquisaGlobal5Report",
              [] { return F_PesquisaGlobal5Report == nullptr; });
        watch(F_Erro, "F_Erro", [] { return F_Erro == nullptr; });
        watch(DataModule_Library, "DataModule_Library", [] { return DataModule_Library == nullptr; });
        LibraryApplication::instance().liberaSingletons();
        // The names are recorded in the order of destruction, not the order of the `watch` calls.
        // The data module comes last, after the forms.
        QCOMPARE(order, (QStringList{"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                     "F_PesquisaGlobal5Report", "F_Erro", "DataModule_Library"}));
        QSqlQuery q(host);
        QVERIFY(host.isOpen() && q.exec(QStringLiteral("SELECT 1")));  // the host's connection stays open
    }
};

// The generated main runs the private slots one after another. Because the Q_OBJECT class is
// declared in a .cpp file, its moc output has to be included here for the test to link.
QTEST_MAIN(TstSharedRoutines)
#include "tst_shared_routines.moc"
