#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <vector>

#include "host_interface/library_settings.h"
#include "platform/db/log.h"

using namespace platform;

namespace {

// What a host's own message handler received, as "LEVEL category: text" lines.
QStringList& hostLines() {
    static QStringList lines;
    return lines;
}

const char* typeName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            break;
    }
    return "fatal";
}

void hostHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    hostLines() << QStringLiteral("%1 %2: %3")
                       .arg(QLatin1String(typeName(type)), QLatin1String(context.category), message);
}

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QStringList fileLines(const QString& path) {
    return readAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

// The library's log file, as a plant's IT reads it: where it is, what it holds, how it stays small,
// what it never holds, and the host's own handler that keeps getting its messages.
class TstLibraryLog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QtMessageHandler qtTestHandler = nullptr;

    QString logFile() const { return tmp->filePath(QStringLiteral("log/conferencia_fisica.log")); }
    log::Settings settings() const {
        log::Settings s;
        s.dir = tmp->filePath(QStringLiteral("log"));
        return s;
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        hostLines().clear();
        // the host's handler, in front of QtTest's own
        qtTestHandler = qInstallMessageHandler(hostHandler);
        // settings come from this case alone
        qputenv("KAVRO_CONFIG", tmp->filePath(QStringLiteral("conferencia_fisica.ini")).toUtf8());
        qputenv("HOME", tmp->filePath(QStringLiteral("home")).toUtf8());
        for (const char* v : {"KAVRO_LOG_DIR", "KAVRO_LOG_LEVEL", "XDG_STATE_HOME"}) qunsetenv(v);
    }
    void cleanup() {
        log::stop();
        qInstallMessageHandler(qtTestHandler);
        for (const char* v : {"KAVRO_CONFIG", "KAVRO_LOG_DIR", "KAVRO_LOG_LEVEL", "XDG_STATE_HOME"})
            qunsetenv(v);
        tmp.reset();
    }

    // The library's lines of every level from info up, and the warnings of anything else, each a line
    // with its time, process, thread, level and category; the host's own information stays out.
    void writesTheLibrarysLines() {
        log::start(settings());
        QCOMPARE(log::filePath(), logFile());
        qCInfo(log::labels).noquote() << "label 1 of 2, box 000123: Impressa";
        qCWarning(log::print).noquote() << "printer status of port ZEBRA: sem papel";
        qCCritical(log::db).noquote()
            << "SQLSTATE 57P01: terminating connection\nStatement: label_engine/caixa";
        qInfo("host information");
        qWarning("a warning of Qt or of the host");
        const QStringList lines = fileLines(logFile());
        QCOMPARE(lines.size(), 5);
        const QRegularExpression head(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+ main\] (\w+) ([\w.]+): (.*)$)"));
        QStringList seen;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1Char('\t'))) {
                seen << QStringLiteral("(continued) ") + line.mid(1);
                continue;
            }
            const QRegularExpressionMatch m = head.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            seen << m.captured(1) + QLatin1Char(' ') + m.captured(2) + QStringLiteral(": ") + m.captured(3);
        }
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("info kavro.labels: label 1 of 2, box 000123: Impressa"),
                           QStringLiteral("warning kavro.print: printer status of port ZEBRA: sem papel"),
                           QStringLiteral("error kavro.db: SQLSTATE 57P01: terminating connection"),
                           QStringLiteral("(continued) Statement: label_engine/caixa"),
                           QStringLiteral("warning default: a warning of Qt or of the host"),
                       }));
    }

    // The folder: log_dir from the environment or the settings file, else the user's state folder.
    void folderFromTheSettings_data() {
        QTest::addColumn<QString>("xdgStateHome");  // relative to the case's folder; "" unset
        QTest::addColumn<QString>("envLogDir");
        QTest::addColumn<QString>("fileLogDir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the user's state folder") << ""
                                                 << ""
                                                 << ""
                                                 << "home/.local/state/kavro";
        QTest::newRow("XDG_STATE_HOME") << "state"
                                        << ""
                                        << ""
                                        << "state/kavro";
        QTest::newRow("log_dir in the settings file") << "state"
                                                      << ""
                                                      << "logs"
                                                      << "logs";
        QTest::newRow("KAVRO_LOG_DIR wins over the file") << "state"
                                                          << "env-logs"
                                                          << "logs"
                                                          << "env-logs";
    }
    void folderFromTheSettings() {
        QFETCH(QString, xdgStateHome);
        QFETCH(QString, envLogDir);
        QFETCH(QString, fileLogDir);
        QFETCH(QString, expected);
        if (!xdgStateHome.isEmpty()) qputenv("XDG_STATE_HOME", tmp->filePath(xdgStateHome).toUtf8());
        if (!envLogDir.isEmpty()) qputenv("KAVRO_LOG_DIR", tmp->filePath(envLogDir).toUtf8());
        if (!fileLogDir.isEmpty()) {
            QFile ini(qEnvironmentVariable("KAVRO_CONFIG"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("log_dir=" + tmp->filePath(fileLogDir).toUtf8() + '\n');
        }
        LibrarySettings::startLog();
        qCWarning(log::labels) << "onde estou";
        const QString path = tmp->filePath(expected + QStringLiteral("/conferencia_fisica.log"));
        QCOMPARE(log::filePath(), path);
        QVERIFY2(readAll(path).contains(QLatin1String("onde estou")), qPrintable(path));
    }

    // "log_level" filters the library's lines; a level the library does not know is said in the log.
    void levelFilters_data() {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("error") << "error" << QStringList{"um erro"};
        QTest::newRow("warning") << "warning" << QStringList{"um aviso", "um erro"};
        QTest::newRow("info (default)") << "" << QStringList{"uma informação", "um aviso", "um erro"};
        QTest::newRow("debug") << "DEBUG"
                               << QStringList{"um detalhe", "uma informação", "um aviso", "um erro"};
        QTest::newRow("unknown") << "tudo"
                                 << QStringList{
                                        "log_level \"tudo\" is not one of error, warning, info, debug: "
                                        "info is used",
                                        "uma informação", "um aviso", "um erro"};
    }
    void levelFilters() {
        QFETCH(QString, level);
        QFETCH(QStringList, written);
        qputenv("KAVRO_LOG_DIR", tmp->filePath(QStringLiteral("log")).toUtf8());
        if (!level.isEmpty()) qputenv("KAVRO_LOG_LEVEL", level.toUtf8());
        LibrarySettings::startLog();
        qCDebug(log::labels) << "um detalhe";
        qCInfo(log::labels) << "uma informação";
        qCWarning(log::labels) << "um aviso";
        qCCritical(log::labels) << "um erro";
        QStringList seen;
        for (const QString& line : fileLines(logFile())) seen << line.section(QStringLiteral(": "), 1, -1);
        QCOMPARE(seen, written);
    }

    // No file grows past the bound; the oldest lines go with the oldest file, and no line is split.
    void rotatesAtTheBound() {
        log::Settings s = settings();
        s.maxBytes = 2000;
        s.files = 3;
        log::start(s);
        for (int i = 1; i <= 100; ++i)
            qCInfo(log::labels, "linha %03d %s", i, QByteArray(50, 'x').constData());
        const QString base = logFile();
        QVERIFY(!QFile::exists(base + QStringLiteral(".3")));
        QList<int> numbers;
        for (const QString& path : {base + QStringLiteral(".2"), base + QStringLiteral(".1"), base}) {
            QVERIFY2(QFile::exists(path), qPrintable(path));
            QVERIFY2(QFileInfo(path).size() <= 2000, qPrintable(path));
            for (const QString& line : fileLines(path)) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral(R"(: linha (\d{3}) x{50}$)")).match(line);
                QVERIFY2(m.hasMatch(), qPrintable(line));
                numbers << m.captured(1).toInt();
            }
        }
        // the newest lines, in order, up to the last one
        QCOMPARE(numbers.last(), 100);
        for (int i = 1; i < numbers.size(); ++i) QCOMPARE(numbers[i], numbers[i - 1] + 1);
        QVERIFY2(numbers.size() > 2 * 2000 / 150, qPrintable(QString::number(numbers.size())));
    }

    // A password never reaches the file, whichever way it is written; the rest of the text stays.
    void masksPasswords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("libpq connection string")
            << "host=/tmp/pg port=5432 dbname=kavro user=clerk password=segredo sslmode=disable"
            << "host=/tmp/pg port=5432 dbname=kavro user=clerk password=*** sslmode=disable";
        QTest::newRow("quoted, with a blank and an escaped quote")
            << "dbname=kavro password='se gr\\'edo' user=clerk"
            << "dbname=kavro password=*** user=clerk";
        QTest::newRow("blanks around =") << "password = segredo user=clerk"
                                         << "password = *** user=clerk";
        QTest::newRow("parameter list of the data layer") << "USER NAME=clerk;PASSWORD=segredo;LANGUAGE=1"
                                                          << "USER NAME=clerk;PASSWORD=***;LANGUAGE=1";
        QTest::newRow("role password setting") << "role_password=segredo"
                                               << "role_password=***";
        QTest::newRow("URL") << "postgresql://clerk:segredo@db.planta/kavro?sslmode=require"
                             << "postgresql://clerk:***@db.planta/kavro?sslmode=require";
        QTest::newRow("Oracle role") << "SET ROLE KAVRO_USER IDENTIFIED BY segredo"
                                     << "SET ROLE KAVRO_USER IDENTIFIED BY ***";
        QTest::newRow("printer port: nothing to mask") << "ZEBRA=socket://10.0.0.9:9100"
                                                       << "ZEBRA=socket://10.0.0.9:9100";
    }
    void masksPasswords() {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        log::start(settings());
        qCCritical(log::db).noquote() << "cannot connect with" << text;
        const QString file = readAll(logFile());
        QVERIFY2(!file.contains(QLatin1String("segredo")) && !file.contains(QLatin1String("edo'")),
                 qPrintable(file));
        QVERIFY2(file.contains(QStringLiteral("cannot connect with ") + logged + QLatin1Char('\n')),
                 qPrintable(file));
        QCOMPARE(log::mask(text), logged);
    }

    // The host's handler keeps getting what it got before (warnings and errors, its own messages of
    // every level), once, while the log runs; it is the installed handler again once the log stops.
    void chainsTheHostsHandler() {
        log::start(settings());
        log::start(settings());  // started again: still one link in the chain
        qInfo("host information");
        qCWarning(log::labels) << "library warning";
        qCInfo(log::labels) << "library information";
        QCOMPARE(hostLines(), (QStringList{QStringLiteral("info default: host information"),
                                           QStringLiteral("warning kavro.labels: library warning")}));
        QCOMPARE(fileLines(logFile()).size(), 2);  // the library's warning and information
        log::stop();
        QCOMPARE(log::filePath(), QString());
        hostLines().clear();
        qCWarning(log::labels) << "after the log";
        QCOMPARE(hostLines(), QStringList{QStringLiteral("warning kavro.labels: after the log")});
        QCOMPARE(fileLines(logFile()).size(), 2);
        // the host's handler is the installed one again
        QVERIFY(qInstallMessageHandler(hostHandler) == hostHandler);
    }

    // Label runs log from their own threads: every line arrives whole, once, also across rotations.
    void threadsWriteWholeLines() {
        log::Settings s = settings();
        s.maxBytes = 64 * 1024;
        s.files = 20;
        log::start(s);
        constexpr int kThreads = 4, kLines = 300;
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back(QThread::create([t] {
                for (int i = 0; i < kLines; ++i) qCInfo(log::labels, "thread %d line %d end", t, i);
            }));
            threads.back()->start();
        }
        for (auto& thread : threads) QVERIFY(thread->wait(60000));
        QSet<QString> seen;
        int count = 0;
        for (int n = 19; n >= 0; --n) {
            const QString path = n ? logFile() + QLatin1Char('.') + QString::number(n) : logFile();
            for (const QString& line : fileLines(path)) {
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral(R"(kavro\.labels: (thread \d line \d+) end$)"))
                        .match(line);
                QVERIFY2(m.hasMatch(), qPrintable(line));
                seen.insert(m.captured(1));
                ++count;
            }
        }
        QCOMPARE(count, kThreads * kLines);
        QCOMPARE(seen.size(), kThreads * kLines);
    }
};

QTEST_GUILESS_MAIN(TstLibraryLog)
#include "tst_library_log.moc"
