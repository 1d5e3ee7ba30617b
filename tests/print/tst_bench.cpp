// The printer bench itself: a private CUPS scheduler whose raw queues deliver exact bytes to
// loopback listeners, the same for QPrinter pages (read back from the PDF), listeners that
// refuse or hang up or answer a host status query, and a scheduler that cleans up after itself.

#include "printer_bench.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cups/cups.h>

#include <signal.h>
#include <sys/stat.h>
#include <cerrno>
#include <memory>

namespace {

const QString kLabelQueue = QStringLiteral("labels");
const QString kOfficeQueue = QStringLiteral("office");  // the default destination

// A raw job through libcups on a named destination, the way the label code prints.
bool printRawThroughLibcups(const QString& queue, const QByteArray& bytes, QString* why) {
    auto fail = [why](const char* step) {
        *why = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(cupsLastErrorString()));
        return false;
    };
    std::unique_ptr<cups_dest_t, void (*)(cups_dest_t*)> dest(
        cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr),
        [](cups_dest_t* d) { cupsFreeDests(1, d); });
    if (!dest) return fail("cupsGetNamedDest");
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> info(
        cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()), cupsFreeDestInfo);
    if (!info) return fail("cupsCopyDestInfo");
    int jobId = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), info.get(), &jobId, "bench", 0, nullptr) !=
        IPP_STATUS_OK)
        return fail("cupsCreateDestJob");
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get(), jobId, "bench", CUPS_FORMAT_RAW, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
        return fail("cupsStartDestDocument");
    constexpr qsizetype chunk = 8192;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const qsizetype n = qMin(chunk, bytes.size() - at);
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData() + at, size_t(n)) !=
            HTTP_STATUS_CONTINUE)
            return fail("cupsWriteRequestData");
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), info.get()) != IPP_STATUS_OK)
        return fail("cupsFinishDestDocument");
    return true;
}

QByteArray everyByte(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

bool isSocket(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool processAlive(qint64 pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

}  // namespace

class TestPrinterBench : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void rawBytesArriveExactly_data();
    void rawBytesArriveExactly();
    void qprinterPageReadsBackFromPdf();
    void listenerModes_data();
    void listenerModes();
    void listenerAnswersHostStatus_data();
    void listenerAnswersHostStatus();
    void schedulerIsPrivate();
    void schedulerStopsAndRemovesItsFolder();
    void schedulerStartFailureIsReported_data();
    void schedulerStartFailureIsReported();

private:
    std::unique_ptr<PrinterListener> labels_;
    std::unique_ptr<PrinterListener> office_;
    std::unique_ptr<CupsScheduler> cups_;
};

void TestPrinterBench::initTestCase() {
    labels_ = std::make_unique<PrinterListener>();
    REQUIRE_BENCH(*labels_);
    office_ = std::make_unique<PrinterListener>();
    REQUIRE_BENCH(*office_);
    cups_ = std::make_unique<CupsScheduler>();
    REQUIRE_BENCH(*cups_);
    qInfo("cupsd (pid %lld, %s) answered after %lld ms", cups_->processId(), qPrintable(cups_->serverPath()),
          cups_->startMilliseconds());
    QVERIFY2(cups_->addRawQueue(kLabelQueue, labels_->deviceUri()), qPrintable(cups_->error()));
    QVERIFY2(cups_->addRawQueue(kOfficeQueue, office_->deviceUri()), qPrintable(cups_->error()));
    QVERIFY2(cups_->setDefault(kOfficeQueue), qPrintable(cups_->error()));
    cups_->applyEnvironment();
}

void TestPrinterBench::cleanup() {
    if (cups_ && cups_->ok()) QTRY_COMPARE_WITH_TIMEOUT(cups_->activeJobCount(), 0, 10000);
    for (PrinterListener* listener : {labels_.get(), office_.get()}) {
        if (!listener) continue;
        QVERIFY(listener->setMode(PrinterListener::Mode::Record));
        listener->clear();
    }
}

void TestPrinterBench::cleanupTestCase() {
    const qint64 pid = cups_ ? cups_->processId() : 0;
    cups_.reset();
    labels_.reset();
    office_.reset();
    QVERIFY(!processAlive(pid));
}

void TestPrinterBench::rawBytesArriveExactly_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("payload");

    const QList<std::pair<const char*, QByteArray>> payloads = {
        {"nul and 0xff", QByteArray("\x00\xff\x00\r\n\xff\xfe\x01", 8)},
        // "^XA^FO10,10^FDTeste ção^FS^XZ" in UTF-8
        {"zpl utf-8", QByteArray("^XA^FO10,10^FDTeste \xc3\xa7\xc3\xa3o^FS^XZ")},
        {"256 KiB of every byte", everyByte(256 * 1024)},
    };
    for (const char* route : {"libcups", "lp"}) {
        for (const auto& [name, bytes] : payloads)
            QTest::addRow("%s, %s", route, name) << QString::fromLatin1(route) << bytes;
    }
}

void TestPrinterBench::rawBytesArriveExactly() {
    QFETCH(QString, route);
    QFETCH(QByteArray, payload);

    if (route == QLatin1String("libcups")) {
        QString why;
        QVERIFY2(printRawThroughLibcups(kLabelQueue, payload, &why), qPrintable(why));
    } else {
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(payload), payload.size());
        QVERIFY(file.flush());
        QByteArray output;
        QVERIFY2(cups_->runClient(QStringLiteral("lp"),
                                  {QStringLiteral("-d"), kLabelQueue, QStringLiteral("-o"),
                                   QStringLiteral("raw"), file.fileName()},
                                  &output),
                 qPrintable(cups_->error()));
        QVERIFY2(output.contains("request id is " + kLabelQueue.toUtf8()), output.constData());
    }

    QVERIFY2(labels_->waitForJobs(1, 20000), qPrintable(cups_->log().right(3000)));
    const QList<QByteArray> jobs = labels_->jobs();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.constFirst().size(), payload.size());
    QVERIFY(jobs.constFirst() == payload);
    QTRY_COMPARE_WITH_TIMEOUT(cups_->activeJobCount(), 0, 10000);
    QCOMPARE(labels_->connectionCount(), 1);
    QCOMPARE(office_->connectionCount(), 0);
}

void TestPrinterBench::qprinterPageReadsBackFromPdf() {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QVERIFY2(!pdftotext.isEmpty(),
             "pdftotext not found (Debian package poppler-utils; scripts/deps installs it)");
    QCOMPARE(QPrinterInfo::defaultPrinterName(), kOfficeQueue);

    const QString text = QStringLiteral("Conferência física 4711");
    {
        QPrinter printer;
        QCOMPARE(printer.printerName(), kOfficeQueue);
        QCOMPARE(printer.outputFormat(), QPrinter::NativeFormat);
        printer.setDocName(QStringLiteral("bench page"));
        QPainter painter;
        QVERIFY(painter.begin(&printer));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 16));
        painter.drawText(QPointF(50, 100), text);
        QVERIFY(painter.end());
    }

    QVERIFY2(office_->waitForJobs(1, 30000), qPrintable(cups_->log().right(3000)));
    const QByteArray pdf = office_->jobs().constFirst();
    QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(64).toHex(' ').constData());
    QCOMPARE(labels_->connectionCount(), 0);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("page.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(pdf), pdf.size());
    file.close();
    QProcess reader;
    reader.start(pdftotext,
                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file.fileName(), QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QString readBack = QString::fromUtf8(reader.readAllStandardOutput());
    QVERIFY2(readBack.contains(text), qPrintable(readBack));
}

void TestPrinterBench::listenerModes_data() {
    QTest::addColumn<PrinterListener::Mode>("mode");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("printerHangsUp");
    QTest::addColumn<int>("connections");
    QTest::addColumn<QList<QByteArray>>("recorded");

    // This thread runs no event loop while it writes and waits (waitForBytesWritten, waitForJobs):
    // the bytes arrive because the listener reads them on a thread of its own.
    const QByteArray large = everyByte(8 * 1024 * 1024);
    QTest::newRow("record") << PrinterListener::Mode::Record << QByteArray("^XA^XZ") << true << false << 1
                            << QList<QByteArray>{"^XA^XZ"};
    QTest::newRow("record 8 MiB, blocking writer")
        << PrinterListener::Mode::Record << large << true << false << 1 << QList<QByteArray>{large};
    QTest::newRow("close at once") << PrinterListener::Mode::CloseAtOnce << QByteArray() << true << true << 1
                                   << QList<QByteArray>{};
    QTest::newRow("refuse") << PrinterListener::Mode::Refuse << QByteArray() << false << false << 0
                            << QList<QByteArray>{};
}

void TestPrinterBench::listenerModes() {
    QFETCH(PrinterListener::Mode, mode);
    QFETCH(QByteArray, payload);
    QFETCH(bool, connects);
    QFETCH(bool, printerHangsUp);
    QFETCH(int, connections);
    QFETCH(QList<QByteArray>, recorded);

    PrinterListener listener;
    REQUIRE_BENCH(listener);
    const quint16 port = listener.port();
    QVERIFY(port != 0);
    QVERIFY(listener.setMode(mode));
    QCOMPARE(listener.mode(), mode);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QCOMPARE(socket.waitForConnected(5000), connects);
    if (!connects) {
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    } else if (printerHangsUp) {
        QVERIFY(socket.waitForDisconnected(5000));
        QCOMPARE(socket.error(), QAbstractSocket::RemoteHostClosedError);
    } else {
        QCOMPARE(socket.write(payload), payload.size());
        while (socket.bytesToWrite() > 0) QVERIFY(socket.waitForBytesWritten(10000));
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState) QVERIFY(socket.waitForDisconnected(10000));
    }
    QCOMPARE(listener.waitForJobs(recorded.size(), 10000), true);
    QCOMPARE(listener.waitForJobs(recorded.size() + 1, 100), false);
    QCOMPARE(listener.jobs(), recorded);
    QCOMPARE(listener.connectionCount(), connections);

    // Back to recording: the same port accepts and records again.
    QVERIFY2(listener.setMode(PrinterListener::Mode::Record), qPrintable(listener.error()));
    QCOMPARE(listener.port(), port);
    listener.clear();
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(again.waitForConnected(5000));
    again.write("after");
    QVERIFY(again.waitForBytesWritten(5000));
    again.disconnectFromHost();
    QVERIFY(listener.waitForJobs(1, 10000));
    QCOMPARE(listener.jobs(), QList<QByteArray>{"after"});
}

void TestPrinterBench::listenerAnswersHostStatus_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("paperOut");
    QTest::addColumn<bool>("ribbonOut");
    QTest::addColumn<bool>("headOpen");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("isQuery");  // false: a job like any other

    QTest::newRow("ready") << QByteArray("~HS") << false << false << false << false << false << true;
    QTest::newRow("paper out, CR LF")
        << QByteArray("~HS\r\n") << true << false << false << false << false << true;
    QTest::newRow("ribbon out, LF") << QByteArray("~HS\n") << false << true << false << false << false
                                    << true;
    QTest::newRow("head open and paused")
        << QByteArray("~HS") << false << false << true << true << false << true;
    QTest::newRow("silent") << QByteArray("~HS") << true << false << false << false << true << true;
    QTest::newRow("more than a query")
        << QByteArray("~HSX") << false << false << false << false << false << false;
    QTest::newRow("a label that asks")
        << QByteArray("^XA~HS^XZ") << false << false << false << false << false << false;
}

void TestPrinterBench::listenerAnswersHostStatus() {
    QFETCH(QByteArray, request);
    QFETCH(bool, paperOut);
    QFETCH(bool, ribbonOut);
    QFETCH(bool, headOpen);
    QFETCH(bool, paused);
    QFETCH(bool, silent);
    QFETCH(bool, isQuery);

    PrinterListener listener;
    REQUIRE_BENCH(listener);
    listener.setStatus({paperOut, ribbonOut, headOpen, paused});
    listener.setAnswersStatus(!silent);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(socket.waitForConnected(5000));
    QCOMPARE(socket.write(request), request.size());
    QVERIFY(socket.waitForBytesWritten(5000));
    QByteArray answer;
    if (isQuery && !silent) {
        while (answer.count('\x03') < 3 && socket.waitForReadyRead(5000)) answer += socket.readAll();
    } else {
        socket.waitForReadyRead(300);  // nothing is expected: give a wrong answer the time to come
        answer = socket.readAll();
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) QVERIFY(socket.waitForDisconnected(5000));

    if (isQuery && !silent) {
        // Three strings <STX>...<ETX><CR><LF> as the ZPL guide's ~HS describes them: string 1 has 12
        // fields (b paper out, c pause), string 2 has 11 (o head up, p ribbon out), string 3 has 2.
        const QList<QByteArray> strings = answer.split('\n');
        QCOMPARE(strings.size(), 4);
        QVERIFY(strings.last().isEmpty());
        QList<QList<QByteArray>> fields;
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(strings[i].startsWith('\x02') && strings[i].endsWith("\x03\r"), strings[i].constData());
            fields << strings[i].mid(1, strings[i].size() - 3).split(',');
        }
        QCOMPARE(fields[0].size(), 12);
        QCOMPARE(fields[1].size(), 11);
        QCOMPARE(fields[2].size(), 2);
        auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
        QCOMPARE(fields[0][1], flag(paperOut));
        QCOMPARE(fields[0][2], flag(paused));
        QCOMPARE(fields[1][2], flag(headOpen));
        QCOMPARE(fields[1][3], flag(ribbonOut));
    } else {
        QCOMPARE(answer, QByteArray());
    }
    if (isQuery) {
        QCOMPARE(listener.statusQueryCount(), 1);
        QVERIFY(!listener.waitForJobs(1, 300));
    } else {
        QVERIFY(listener.waitForJobs(1, 5000));
        QCOMPARE(listener.jobs(), QList<QByteArray>{request});
        QCOMPARE(listener.statusQueryCount(), 0);
    }
}

void TestPrinterBench::schedulerIsPrivate() {
    QVERIFY(cups_->serverPath().startsWith(QStringLiteral("/tmp/")));
    QVERIFY(cups_->serverPath().startsWith(cups_->folder() + QLatin1Char('/')));
    QVERIFY(isSocket(cups_->serverPath()));
    QCOMPARE(qEnvironmentVariable("CUPS_SERVER"), cups_->serverPath());
    QCOMPARE(QString::fromUtf8(cupsServer()), cups_->serverPath());

    QByteArray output;
    QVERIFY2(
        cups_->runClient(QStringLiteral("lpstat"), {QStringLiteral("-d"), QStringLiteral("-v")}, &output),
        qPrintable(cups_->error()));
    const QString expected = QStringLiteral(
                                 "system default destination: office\n"
                                 "device for labels: %1\n"
                                 "device for office: %2\n")
                                 .arg(labels_->deviceUri(), office_->deviceUri());
    QCOMPARE(QString::fromUtf8(output), expected);
}

void TestPrinterBench::schedulerStopsAndRemovesItsFolder() {
    QString folder;
    qint64 pid = 0;
    {
        CupsScheduler other;
        REQUIRE_BENCH(other);
        folder = other.folder();
        pid = other.processId();
        QVERIFY(other.folder() != cups_->folder());
        QVERIFY(QFileInfo::exists(other.serverPath()));
        QVERIFY(processAlive(pid));
        QVERIFY2(other.addRawQueue(QStringLiteral("spare"), labels_->deviceUri()), qPrintable(other.error()));
    }
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!processAlive(pid));

    // The bench's own scheduler neither saw the other's queue nor lost its environment.
    QCOMPARE(qEnvironmentVariable("CUPS_SERVER"), cups_->serverPath());
    QByteArray output;
    QVERIFY2(cups_->runClient(QStringLiteral("lpstat"), {QStringLiteral("-p")}, &output),
             qPrintable(cups_->error()));
    QVERIFY(!output.contains("spare"));
    QVERIFY(output.contains("printer labels"));
}

void TestPrinterBench::schedulerStartFailureIsReported_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such program") << QStringLiteral("/nonexistent/cupsd")
                                     << QStringLiteral("no such program");
    QTest::newRow("exits at once") << QStringLiteral("/bin/false") << QStringLiteral("exited with code 1");
}

void TestPrinterBench::schedulerStartFailureIsReported() {
    QFETCH(QString, program);
    QFETCH(QString, reason);
    QString folder;
    {
        CupsScheduler broken(program, 3000);
        QVERIFY(!broken.ok());
        QVERIFY2(broken.error().contains(program) && broken.error().contains(reason),
                 qPrintable(broken.error()));
        QVERIFY(!broken.runClient(QStringLiteral("lpstat"), {QStringLiteral("-r")}));
        QCOMPARE(broken.activeJobCount(), -1);
        folder = broken.folder();
    }
    if (!folder.isEmpty()) QVERIFY(!QFileInfo::exists(folder));
    QCOMPARE(qEnvironmentVariable("CUPS_SERVER"), cups_->serverPath());
}

QTEST_MAIN(TestPrinterBench)
#include "tst_bench.moc"
