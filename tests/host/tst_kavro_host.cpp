#include <QProcess>
#include <QtTest>
#include <memory>

#include "test_database.h"

// kavro-host run as a plant's IT would run it, for its failures: one clear line and a non-zero exit.
class TstKavroHost : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;

    struct Run {
        int code;
        QString err;
        QString out;
    };
    Run run(const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setProgram(QStringLiteral(CF_KAVRO_HOST));
        p.setArguments(args);
        p.setProcessEnvironment(env);
        p.start();
        if (!p.waitForFinished(60000)) {
            p.kill();
            return {-1, QStringLiteral("timeout"), {}};
        }
        if (p.exitStatus() != QProcess::NormalExit)
            return {
                -2, QStringLiteral("crashed: ") + QString::fromUtf8(p.readAllStandardError()).trimmed(), {}};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError()).trimmed(),
                QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
    }

private slots:
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
    }
    void cleanup() { tdb.reset(); }

    void failuresAreOneClearLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no database") << QStringList{} << 2 << "kavro-host: --database is required";
        QTest::newRow("company not a number") << QStringList{"--database", "dbname=x", "--company", "um"} << 2
                                              << "kavro-host: --company must be a number";
        QTest::newRow("database it cannot open")
            << QStringList{"--database", "host=/nonexistent port=1 dbname=x"} << 1
            << "kavro-host: cannot open the database: ";
        QTest::newRow("missing library") << QStringList{"--library", "/nonexistent/libconferencia_fisica.so"}
                                         << 1 << "kavro-host: cannot load the library: ";
        QTest::newRow("library without the exports") << QStringList{"--library", CF_OTHER_LIBRARY} << 1
                                                     << "kavro-host: the library has no export DBSync";
        QTest::newRow("check: missing library") << QStringList{"--check", "--library", "/nonexistent/lib.so"}
                                                << 1 << "kavro-host: cannot load the library: ";
        QTest::newRow("check: library without the exports")
            << QStringList{"--check", "--library", CF_OTHER_LIBRARY} << 1
            << "kavro-host: the library has no export DBSync";
    }
    void failuresAreOneClearLine() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        if (!args.contains(QStringLiteral("--database")) && args.contains(QStringLiteral("--library")))
            args << QStringLiteral("--database") << tdb->connectionString();
        const Run r = run(args);
        QCOMPARE(r.code, code);
        const QStringList lines =
            r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("kavro-host:"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(message), qPrintable(r.err));
    }

    // --check, as IT runs it on a workstation: no database, the library found beside the program
    // (in this tree, the one just built), its three entry points named.
    void checkFindsTheLibrary() {
        const Run r = run({QStringLiteral("--check")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QLatin1String("kavro-host: library /")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("libconferencia_fisica.so")), qPrintable(r.out));
        QVERIFY2(r.out.endsWith(QLatin1String("): DBSync, Ex_F_ConferenciaFisicaRedespacho, LibExit")),
                 qPrintable(r.out));
        const Run v = run({QStringLiteral("--version")});
        QCOMPARE(v.code, 0);
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^kavro-host \d+\.\d+)")).match(v.out).hasMatch(),
                 qPrintable(v.out));
    }

    // Over SSH a workstation has no display: what does not open the screen runs without one, with no
    // platform chosen for it.
    void withoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("check") << QStringList{"--check"} << 0
                               << "): DBSync, Ex_F_ConferenciaFisicaRedespacho, LibExit"
                               << "";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--check"
                              << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "kavro-host 1."
                                 << "";
        QTest::newRow("no database") << QStringList{} << 2 << ""
                                     << "kavro-host: --database is required";
        QTest::newRow("company not a number")
            << QStringList{"--database", "dbname=x", "--company", "um"} << 2 << ""
            << "kavro-host: --company must be a number";
        QTest::newRow("unknown option") << QStringList{"--check", "--bogus"} << 1 << ""
                                        << "bogus";
    }
    void withoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                                    QStringLiteral("QT_QPA_PLATFORM")})
            env.remove(name);
        const Run r = run(args, env);
        QVERIFY2(r.code == code, qPrintable(QStringLiteral("exit %1: %2 %3").arg(r.code).arg(r.out, r.err)));
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void writesItsParametersWithoutThePassword() {
        // The host's rows are consumed by the library at DBSync; a host that fails to load the
        // library leaves them, which shows what it wrote.
        const Run r =
            run({QStringLiteral("--database"), tdb->connectionString() + QStringLiteral(" password=segredo"),
                 QStringLiteral("--company"), QStringLiteral("3"), QStringLiteral("--language"),
                 QStringLiteral("2"), QStringLiteral("--library"), QStringLiteral("/nonexistent/lib.so")});
        QCOMPARE(r.code, 1);
        // read from the table under the session-private view: the host's session has ended
        const QString linhas =
            tdb->scalar(QStringLiteral("SELECT string_agg(name || '=' || c_value, '|' ORDER BY n_value) "
                                       "FROM kavro.kavro_session_dados"))
                .toString();
        QVERIFY2(linhas.contains(QStringLiteral("*BDE*DEFAULT COMPANY=3|*BDE*LANGUAGE=2")),
                 qPrintable(linhas));
        QVERIFY2(linhas.contains(QStringLiteral("*BDE*SERVER NAME=host='")), qPrintable(linhas));
        QVERIFY2(!linhas.contains(QStringLiteral("segredo")) && !linhas.contains(QStringLiteral("PASSWORD")),
                 qPrintable(linhas));
    }
};

QTEST_GUILESS_MAIN(TstKavroHost)
#include "tst_kavro_host.moc"
