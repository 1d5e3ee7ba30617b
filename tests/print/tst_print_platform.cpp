// The printing platform against real targets: files, FIFOs and loopback listeners standing for
// label printers, and a private CUPS scheduler whose raw queues deliver each job's bytes to them.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/print/ansi_encoding.h"
#include "platform/print/port_writer.h"
#include "platform/print/spooler.h"
#include "platform/print/target.h"
#include "platform/print/text_job.h"
#include "printer_bench.h"

using platform::print::PortMap;
using platform::print::PortTimeouts;
using platform::print::PortWriter;
using platform::print::PrintError;
using platform::print::Spooler;
using platform::print::Stage;
using platform::print::Target;

// Stage travels through QtTest data columns, which store values in QVariant, so it must be a known
// meta type. The macro has to stand at global scope and before the first addColumn or QFETCH that
// names the type.
Q_DECLARE_METATYPE(platform::print::Stage)

namespace {

// Queues of the private scheduler, in the order CUPS lists them. "office" is the default
// destination; "closed" rejects jobs.
const QStringList kQueues = {QStringLiteral("alpha_zebra"), QStringLiteral("beta_zebra"),
                             QStringLiteral("closed"), QStringLiteral("labels"), QStringLiteral("office")};

// A pattern that exposes lost, repeated or shifted blocks. Since 7 and 256 share no factor, each
// run of 256 bytes holds each value once, and i / 256 shifts the next run by one: index 0 gives 0,
// index 1 gives 7, index 256 gives 1793 & 0xff = 1. The whole pattern repeats after 64 KiB.
QByteArray everyByte(qsizetype size) {
    // The buffer starts with undefined contents, so the loop has to set each index before the
    // array is returned.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 256) & 0xff);
    return bytes;
}

// Flattens a target to one string, so that a data row can state the kind and the fields that
// matter in a single column. IPv6 hosts appear without brackets: host ::1 with port 9101 becomes
// "socket:::1:9101".
QString describe(const Target& target) {
    switch (target.kind) {
        case Target::Kind::File:
            return QStringLiteral("file:") + target.path;
        case Target::Kind::Socket:
            return QStringLiteral("socket:%1:%2").arg(target.host).arg(target.port);
        case Target::Kind::CupsQueue:
            return QStringLiteral("cups:") + target.queue;
    }
    // Reached only for a kind value outside the enumerators; the empty string then matches no
    // expected row.
    return {};
}

// Runs one port job; the stage of the first failure, if any. The port is closed in every case.
std::optional<Stage> sendJob(PortWriter& writer, const Target& target, const QByteArray& bytes,
                             QString* why = nullptr) {
    // The job goes out in two writes, so the tests also prove that consecutive writes join without
    // a gap. With an odd size the second half is one byte longer: 21 bytes go as 10 and 11.
    try {
        writer.open(target);
        writer.write(bytes.left(bytes.size() / 2));
        writer.write(bytes.mid(bytes.size() / 2));
        writer.close();
        return std::nullopt;
    } catch (const PrintError& error) {
        // The message is taken before the second close, and why stays untouched when the job
        // succeeds.
        if (why) *why = error.message();
        // The failed step may have left the port open. An error from this close is dropped on
        // purpose, because the caller wants the stage that failed first.
        try {
            writer.close();
        } catch (const PrintError&) {
        }
        return error.stage();
    }
}

// An unreadable file yields a marker text instead of an empty array, so a comparison with the
// expected contents fails visibly and cannot be mistaken for an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

// Runs a poppler tool (pdftotext, pdfinfo) on a PDF; its standard output.
QString popplerOutput(const QString& tool, const QByteArray& pdf, const QStringList& arguments) {
    // Every failure in this function comes back as text in angle brackets. Callers search the
    // result for expected words, so a missing or failing tool makes their check fail with the
    // reason in the message.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return QStringLiteral("<%1 not found (Debian package poppler-utils)>").arg(tool);
    // The folder and the PDF in it are removed when the function returns, which is after the tool
    // has finished reading.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("job.pdf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return QStringLiteral("<cannot write>");
    // Closing flushes the buffered bytes; without it the tool could read a shortened PDF.
    file.close();
    QProcess process;
    // pdftotext writes to standard output when its output file is "-"; pdfinfo always does.
    QStringList all = arguments;
    // Both tools take their options first and then the input file; the "-" for pdftotext has to
    // follow as the output name.
    all.append(file.fileName());
    if (tool == QLatin1String("pdftotext")) all.append(QStringLiteral("-"));
    process.start(program, all);
    // A tool that does not start, runs longer than 30 seconds or exits with a non-zero code counts
    // as failed.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the number from the "Pages:" line of pdfinfo. When the tool failed or the line is absent
// nothing is captured and toInt gives 0, which satisfies neither the one-page nor the
// several-pages check in textJob.
int pdfPageCount(const QByteArray& pdf) {
    // MultilineOption lets ^ and $ match at each line of the output; without it the pattern would
    // have to cover the entire text.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    return pages.match(popplerOutput(QStringLiteral("pdfinfo"), pdf, {})).captured(1).toInt();
}

// A listening socket on 127.0.0.1 whose connections the test accepts and handles itself.
class LoopbackServer {
public:
    // The address is zeroed, so sin_port is 0 and the kernel picks a free port; getsockname then
    // overwrites the address with the real one. The port is stored only when all the steps
    // succeeded, which makes a non-zero port the sign of success.
    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 4) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~LoopbackServer() {
        // Closes the listening socket alone. Descriptors returned by accept() belong to the test
        // that called it.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Tests must check this before target(), since after a failed setup the target would carry
    // port 0.
    bool ok() const { return port_ != 0; }
    Target target() const { return Target::socket(QStringLiteral("127.0.0.1"), port_); }
    // The next connection (the kernel completed it already); -1 on failure.
    int accept() const { return ::accept(fd_, nullptr, nullptr); }

private:
    // Stays -1 when the socket could not be created, and the destructor then has nothing to close.
    int fd_ = -1;
    // Host byte order, as Target::socket receives it; 0 until the socket listens.
    quint16 port_ = 0;
};

// Sets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    // The initializers read the old state before the body overwrites it. The name is kept as a
    // pointer, not copied, so it must outlive the object; a string literal does.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        // A variable that was unset is removed again, because a variable set to an empty value is
        // not the same to qEnvironmentVariableIsSet.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    // Kept apart from the old value, since qgetenv returns an empty array both for an unset
    // variable and for an empty one.
    bool had_;
    QByteArray old_;
};

}  // namespace

// Shared bench for all the tests: two listeners that record what reaches a printer, and a
// scheduler whose queues send to them. Tests change listener modes, the spooler's server, the
// current printer and the working folder, and rely on cleanup() to put these back before the next
// data row.
class TestPrintPlatform : public QObject {
    Q_OBJECT

private slots:
    // Qt Test knows these three names: the first runs before all tests, cleanup() after each test
    // function and each of its data rows, the last one at the very end.
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // Qt Test pairs a slot named X_data with the test X by name and runs X once for each row, so
    // both have to be renamed together.
    void resolvePort_data();
    void resolvePort();
    void portMapFromLines();

    void portDeliversExactBytes_data();
    void portDeliversExactBytes();
    void portFailures_data();
    void portFailures();
    void printerHangingUpOrResetting_data();
    void printerHangingUpOrResetting();
    void socketPrinterThatStaysConnectedGetsTheJob();
    void fileTargetIsTruncated_data();
    void fileTargetIsTruncated();
    void typedPortNeverReplacesAFile_data();
    void typedPortNeverReplacesAFile();
    void printerResetsTheConnection_data();
    void printerResetsTheConnection();
    void fifoReaderReceivesTheBytes();

    void windows1252_data();
    void windows1252();
    void windows1252EveryByteRoundTrips();
    void otherEncodings_data();
    void otherEncodings();

    void submitFileArrivesExactly_data();
    void submitFileArrivesExactly();
    void spoolerFailures_data();
    void spoolerFailures();
    void selectPrinterContaining_data();
    void selectPrinterContaining();
    void printRawFromWorker_data();
    void printRawFromWorker();
    void severalThreadsAtOnce();
    void textJob_data();
    void textJob();
    void textJobFailures_data();
    void textJobFailures();

private:
    // Receives the jobs of every queue except "office", and those of socket ports opened with its
    // URI.
    std::unique_ptr<PrinterListener> labels_;
    // Receives the jobs of "office", the default destination, so a job sent to the wrong queue
    // shows up as a connection here or on the other listener.
    std::unique_ptr<PrinterListener> office_;
    // Declared after the listeners, so it is also destroyed before them when the members are torn
    // down.
    std::unique_ptr<CupsScheduler> cups_;
    // Working folder at the start of the run; cleanup() returns to it even when a test left early
    // after changing folders.
    QString workingFolder_;
};

void TestPrintPlatform::initTestCase() {
    workingFolder_ = QDir::currentPath();
    // The listeners come first because the queues need their device URIs. The order below matters
    // too: queues have to exist before one can become the default or reject jobs.
    labels_ = std::make_unique<PrinterListener>();
    REQUIRE_BENCH(*labels_);
    office_ = std::make_unique<PrinterListener>();
    REQUIRE_BENCH(*office_);
    cups_ = std::make_unique<CupsScheduler>();
    REQUIRE_BENCH(*cups_);
    for (const QString& queue : kQueues) {
        // Four queues share the labels listener; "office" alone goes to the other one.
        const QString uri = queue == QLatin1String("office") ? office_->deviceUri() : labels_->deviceUri();
        QVERIFY2(cups_->addRawQueue(queue, uri), qPrintable(cups_->error()));
    }
    QVERIFY2(cups_->setDefault(QStringLiteral("office")), qPrintable(cups_->error()));
    QVERIFY2(cups_->runClient(QStringLiteral("cupsreject"), {QStringLiteral("closed")}),
             qPrintable(cups_->error()));
    // Comes last, once the queues are complete, so that the code under test talks to the private
    // scheduler and not to one the machine may be running.
    cups_->applyEnvironment();
}

void TestPrintPlatform::cleanup() {
    // The shared state is put back before the checks below, because a failing check returns from
    // the function at once.
    QDir::setCurrent(workingFolder_);
    Spooler::setServer({});
    Spooler::resetCurrentPrinter();
    // Waits until the scheduler has no job left before the recordings are cleared. A job still
    // under way could otherwise reach a listener after clear() and be counted in the next test.
    if (cups_ && cups_->ok()) QTRY_COMPARE_WITH_TIMEOUT(cups_->activeJobCount(), 0, 10000);
    for (PrinterListener* listener : {labels_.get(), office_.get()}) {
        // A listener may be missing if initTestCase() stopped before creating it.
        if (!listener) continue;
        // Undoes the Refuse and CloseAtOnce modes set by portFailures(), so the next test finds a
        // printer that takes jobs again.
        QVERIFY(listener->setMode(PrinterListener::Mode::Record));
        listener->clear();
    }
}

void TestPrintPlatform::cleanupTestCase() {
    // The scheduler goes first, since its queues point at the listeners and could still try to
    // deliver to them.
    cups_.reset();
    labels_.reset();
    office_.reset();
}

// ---------------------------------------------------------------------------------------------
// Targets and the port map
// ---------------------------------------------------------------------------------------------

void TestPrintPlatform::resolvePort_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("expected");  // describe() of the target, or "error"

    // Stands for any refusal; resolvePort() checks separately that the exception carries the right
    // stage, target and text.
    const QString error = QStringLiteral("error");
    // Mapped names, in any case and with blanks around.
    QTest::newRow("mapped LPT1") << "LPT1"
                                 << "file:/dev/usb/lp0";
    QTest::newRow("mapped lpt1, lower case") << "lpt1"
                                             << "file:/dev/usb/lp0";
    QTest::newRow("mapped LPT1 with blanks") << "  Lpt1 "
                                             << "file:/dev/usb/lp0";
    QTest::newRow("mapped LPT1 with a colon") << "LPT1:"
                                              << "file:/dev/usb/lp0";
    QTest::newRow("mapped to a socket") << "com2"
                                        << "socket:printer-01.plant.example:9100";
    QTest::newRow("mapped to a CUPS queue") << "Zebra"
                                            << "cups:labels";
    QTest::newRow("mapped to a relative file") << "TEXTO"
                                               << "file:out/text.prn";
    // The mapping here leads from LPT3 to lpt3, itself a device name. It has to end as an error,
    // neither as an endless lookup nor as a file called "lpt3".
    QTest::newRow("mapped to a device name") << "LPT3" << error;
    // A bad target in a mapping does not spoil the map; the error appears when the port is
    // resolved.
    QTest::newRow("mapped to a bad socket") << "LPT4" << error;
    // Targets as typed.
    QTest::newRow("socket") << "socket://127.0.0.1:9100"
                            << "socket:127.0.0.1:9100";
    QTest::newRow("socket, scheme in capitals") << "SOCKET://10.1.2.3:6101"
                                                << "socket:10.1.2.3:6101";
    QTest::newRow("socket without port") << "socket://printer.example"
                                         << "socket:printer.example:9100";
    // The brackets separate the colons of the address from the one before the port, and are gone
    // from the resolved host.
    QTest::newRow("socket, IPv6") << "socket://[::1]:9101"
                                  << "socket:::1:9101";
    QTest::newRow("socket, highest port") << "socket://host:65535"
                                          << "socket:host:65535";
    QTest::newRow("cups queue") << "cups://office"
                                << "cups:office";
    QTest::newRow("device path") << "/dev/usb/lp0"
                                 << "file:/dev/usb/lp0";
    QTest::newRow("absolute file") << "/tmp/out.prn"
                                   << "file:/tmp/out.prn";
    QTest::newRow("relative file") << "out/labels.prn"
                                   << "file:out/labels.prn";
    // Ordinary names that only look unusual stay files, as do LPT10 and COM0 below, because the
    // reserved device names carry a single digit from 1 to 9.
    QTest::newRow("lower-case tsprn is a file") << "tsprn"
                                                << "file:tsprn";
    QTest::newRow("LPT10 is no device") << "LPT10"
                                        << "file:LPT10";
    QTest::newRow("COM0 is no device") << "COM0"
                                       << "file:COM0";
    // Windows device names without a mapping.
    for (const char* name : {"LPT2", "lpt9", "COM1", "com9", "PRN", "prn", "AUX", "con", "NUL", "LPT2:"})
        QTest::addRow("unmapped %s", name) << QString::fromLatin1(name) << error;
    // Malformed targets.
    QTest::newRow("empty") << "" << error;
    QTest::newRow("blank") << "   " << error;
    QTest::newRow("socket without host") << "socket://" << error;
    QTest::newRow("socket, port without host") << "socket://:9100" << error;
    QTest::newRow("socket, port 0") << "socket://host:0" << error;
    QTest::newRow("socket, port 65536") << "socket://host:65536" << error;
    QTest::newRow("socket, empty port") << "socket://host:" << error;
    QTest::newRow("socket, port not a number") << "socket://host:abc" << error;
    QTest::newRow("socket, path") << "socket://host:9100/queue" << error;
    QTest::newRow("socket, blank in host") << "socket://bad host:9100" << error;
    QTest::newRow("socket, unterminated IPv6") << "socket://[::1:9100" << error;
    QTest::newRow("socket, bracketed name") << "socket://[printer]:9100" << error;
    QTest::newRow("cups without queue") << "cups://" << error;
    QTest::newRow("cups, slash in queue") << "cups://office/draft" << error;
    // A scheme that is not supported must be refused instead of being taken for a relative file
    // path.
    QTest::newRow("other scheme") << "ipp://printer/queue" << error;
}

void TestPrintPlatform::resolvePort() {
    QFETCH(QString, port);
    QFETCH(QString, expected);
    // The lines mix letter case and blanks around the equals sign, so the rows test the
    // normalising of the map's keys as well as that of the typed port.
    const PortMap map = PortMap::fromLines({
        QStringLiteral("lpt1 = /dev/usb/lp0"),
        QStringLiteral("COM2=socket://printer-01.plant.example:9100"),
        QStringLiteral("zebra=cups://labels"),
        QStringLiteral("Texto=out/text.prn"),
        QStringLiteral("LPT3=lpt3"),
        QStringLiteral("LPT4=socket://host:0"),
    });
    QString got;
    // Only the call under test and its formatting stand in the try block; the error path ends in
    // the same comparison as the success path.
    try {
        got = describe(platform::print::resolvePort(port, map));
    } catch (const PrintError& e) {
        QCOMPARE(e.stage(), Stage::Resolve);
        QCOMPARE(e.target(), port);
        QVERIFY(!e.systemText().isEmpty());
        got = QStringLiteral("error");
    }
    QCOMPARE(got, expected);
}

void TestPrintPlatform::portMapFromLines() {
    QStringList rejected;
    // Of the nine lines, comments and the empty line are skipped without notice, three are
    // reported as rejected, and the other three make two entries because LPT1 occurs twice.
    const PortMap map = PortMap::fromLines(
        {
            QStringLiteral("# label printers"),
            QStringLiteral(""),
            QStringLiteral("; old style comment"),
            QStringLiteral("LPT1=/dev/usb/lp0"),
            QStringLiteral("no equals sign"),
            QStringLiteral("=socket://host:9100"),
            QStringLiteral("COM1 =   "),
            QStringLiteral("lpt1=/dev/usb/lp1"),
            QStringLiteral("ZEBRA=socket://host:9100?x=1"),
        },
        &rejected);
    // Rejected lines come back word for word and in order, trailing blanks included, so a user can
    // find them in the settings.
    QCOMPARE(rejected, QStringList({QStringLiteral("no equals sign"), QStringLiteral("=socket://host:9100"),
                                    QStringLiteral("COM1 =   ")}));
    QCOMPARE(map.size(), 2);
    // The later line replaced the earlier one whatever its case; only the first '=' splits.
    QCOMPARE(map.lookup(QStringLiteral("Lpt1")), std::optional<QString>(QStringLiteral("/dev/usb/lp1")));
    QCOMPARE(map.lookup(QStringLiteral("zebra")),
             std::optional<QString>(QStringLiteral("socket://host:9100?x=1")));
    // A name with a blank value must not become an entry, or the port would resolve to an empty
    // target.
    QCOMPARE(map.lookup(QStringLiteral("COM1")), std::nullopt);

    // fromMap() has to fold the case of its keys just as fromLines() does: the key is "prn" and
    // the lookup uses "PRN".
    const PortMap fromMap = PortMap::fromMap({{QStringLiteral("prn"), QStringLiteral("/tmp/prn.out")}});
    QCOMPARE(describe(platform::print::resolvePort(QStringLiteral("PRN"), fromMap)),
             QStringLiteral("file:/tmp/prn.out"));
}

// ---------------------------------------------------------------------------------------------
// Port writer
// ---------------------------------------------------------------------------------------------

void TestPrintPlatform::portDeliversExactBytes_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QByteArray>("payload");
    // The second payload needs its explicit length of 8: it starts with a NUL, and without the
    // length the array would be empty.
    const QList<std::pair<const char*, QByteArray>> payloads = {
        {"zpl", QByteArray("^XA^FO10,10^FDTeste \xc3\xa7\xc3\xa3o^FS^XZ\r\n")},
        {"nul and 0xff", QByteArray("\x00\xff\x00\r\n\xff\xfe\x01", 8)},
        {"4 MiB of every byte", everyByte(4 * 1024 * 1024)},
    };
    for (const auto& [name, bytes] : payloads) {
        // The device URI is known at this point because Qt Test calls the data function after
        // initTestCase().
        QTest::addRow("socket, %s", name) << labels_->deviceUri() << bytes;
        QTest::addRow("CUPS queue, %s", name) << QStringLiteral("cups://labels") << bytes;
    }
}

void TestPrintPlatform::portDeliversExactBytes() {
    QFETCH(QString, port);
    QFETCH(QByteArray, payload);
    PortWriter writer;
    QString why;
    // No map is passed, so the port text itself has to be a complete target.
    const std::optional<Stage> failed = sendJob(writer, platform::print::resolvePort(port), payload, &why);
    QVERIFY2(!failed, qPrintable(why));
    QVERIFY(!writer.isOpen());
    // The listener, and the scheduler in the queue rows, work on their own time, so the job may
    // arrive after the writer has closed. On a timeout the end of the scheduler's log is shown.
    QVERIFY2(labels_->waitForJobs(1, 20000), qPrintable(cups_->log().right(3000)));
    const QList<QByteArray> jobs = labels_->jobs();
    QCOMPARE(jobs.size(), 1);
    // The sizes are compared first, so that a short delivery reports its length; the contents are
    // then checked without printing megabytes.
    QCOMPARE(jobs.constFirst().size(), payload.size());
    QVERIFY(jobs.constFirst() == payload);
    // Both writes of sendJob() have to travel in one connection, as one job.
    QCOMPARE(labels_->connectionCount(), 1);
    QCOMPARE(office_->connectionCount(), 0);
}

void TestPrintPlatform::portFailures_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Stage>("stage");
    const QByteArray small("^XA^FDsmall^FS^XZ\r\n");
    QTest::newRow("connection refused") << "refuse" << small << Stage::Open;
    // The large job keeps the writer busy long after the printer has closed, so the failure has to
    // show as Write although the opening succeeded.
    QTest::newRow("printer hangs up, 4 MiB job") << "hang up" << everyByte(4 * 1024 * 1024) << Stage::Write;
    QTest::newRow("file in a missing folder") << "missing folder" << small << Stage::Open;
    QTest::newRow("missing device") << "missing device" << small << Stage::Open;
    QTest::newRow("folder as file") << "folder" << small << Stage::Open;
    QTest::newRow("FIFO without a reader") << "fifo" << small << Stage::Open;
    QTest::newRow("no such CUPS queue") << "no queue" << small << Stage::Open;
    // The queue exists, so the opening succeeds and the refusal surfaces as Write; the row above,
    // with an unknown queue, already fails with Open.
    QTest::newRow("CUPS queue rejects jobs") << "rejecting queue" << small << Stage::Write;
}

void TestPrintPlatform::portFailures() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, payload);
    QFETCH(Stage, stage);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The default target, which the "refuse" and "hang up" rows keep: they change the listener's
    // behaviour and not the address.
    Target target = platform::print::resolvePort(labels_->deviceUri());
    // The process id makes the name unlikely to exist, so a file found there at the end of the
    // test must have been created by the writer.
    const QString missingDevice =
        QStringLiteral("/dev/cf-test-no-such-printer-%1").arg(QCoreApplication::applicationPid());
    if (setup == QLatin1String("refuse")) {
        QVERIFY(labels_->setMode(PrinterListener::Mode::Refuse));
    } else if (setup == QLatin1String("hang up")) {
        QVERIFY(labels_->setMode(PrinterListener::Mode::CloseAtOnce));
    } else if (setup == QLatin1String("missing folder")) {
        target = Target::file(dir.filePath(QStringLiteral("no/such/folder/out.prn")));
    } else if (setup == QLatin1String("missing device")) {
        target = Target::file(missingDevice);
    } else if (setup == QLatin1String("folder")) {
        target = Target::file(dir.path());
    } else if (setup == QLatin1String("fifo")) {
        target = Target::file(dir.filePath(QStringLiteral("printer.fifo")));
        // No process opens the FIFO for reading. A plain blocking open for writing would wait
        // forever here, so this row also proves that the writer gives up.
        QCOMPARE(::mkfifo(QFile::encodeName(target.path).constData(), 0600), 0);
    } else if (setup == QLatin1String("no queue")) {
        target = Target::cupsQueue(QStringLiteral("no_such_queue"));
    } else if (setup == QLatin1String("rejecting queue")) {
        target = Target::cupsQueue(QStringLiteral("closed"));
    }

    PortWriter writer(PortTimeouts{300, 5000, 3000});
    QString why;
    const std::optional<Stage> failed = sendJob(writer, target, payload, &why);
    QVERIFY2(failed.has_value(), "the job was reported as delivered");
    // Compares the stage itself, so a job that fails at the wrong point is an error too; the
    // message shows what really happened.
    QVERIFY2(*failed == stage, qPrintable(why));
    QVERIFY(!writer.isOpen());
    // A failed job must not have reached the printer as a recorded job, whatever the row.
    QCOMPARE(labels_->jobs(), QList<QByteArray>{});
    // Opening a device path for writing must not create a regular file under /dev, where later
    // jobs would vanish unnoticed.
    QVERIFY2(!QFileInfo::exists(missingDevice), "a device path became a file");
}

void TestPrintPlatform::printerHangingUpOrResetting_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("delivered");
    // The printer closed before the data came: its FIN arrives first, the data is answered by a
    // reset and never acknowledged.
    QTest::newRow("hangs up before the data") << "before" << false;
    // The data reached the printer's system (every byte acknowledged), then the printer reset the
    // connection, here before the writer closes...
    QTest::newRow("resets after the data was acknowledged") << "unread" << true;
    // ...and here while the writer waits for the printer's close after the end of the data. A
    // sender cannot tell this from a printer that read the job and reset (as some do when a job
    // ends): acknowledged bytes count as delivered.
    QTest::newRow("resets after the end was acknowledged") << "after end" << true;
}

void TestPrintPlatform::printerHangingUpOrResetting() {
    QFETCH(QString, when);
    QFETCH(bool, delivered);
    LoopbackServer server;
    QVERIFY(server.ok());
    const QByteArray payload("^XA^FDnot read^FS^XZ\r\n");
    PortWriter writer;
    // This returns before accept() is called, because the kernel completes the handshake for a
    // listening socket by itself. One thread can therefore play both sides.
    writer.open(server.target());
    const int printer = server.accept();
    QVERIFY(printer >= 0);
    std::thread printerSide;
    std::optional<Stage> failed;
    QString why;
    try {
        // Nothing has been received yet, so this close sends an ordinary FIN. Data arriving
        // afterwards meets a closed socket and is answered by a reset.
        if (when == QLatin1String("before")) ::close(printer);
        writer.write(payload);
        if (when == QLatin1String("unread")) {
            // Waits for the payload to arrive without reading it. Closing a socket that still
            // holds unread data makes Linux send a reset instead of a FIN, which is what this row
            // needs.
            pollfd readable{printer, POLLIN, 0};
            QCOMPARE(::poll(&readable, 1, 10000), 1);
            ::close(printer);
        } else if (when == QLatin1String("after end")) {
            // Closes once the writer has sent its end of data (the connection is then in CLOSE_WAIT
            // on the printer's side), with the data still unread.
            printerSide = std::thread([printer] {
                // At most 10000 rounds of at least one millisecond. The socket is closed after the
                // loop in any case, so the thread ends and the join below cannot hang on it.
                for (int i = 0; i < 10000; ++i) {
                    tcp_info info{};
                    socklen_t length = sizeof info;
                    // CLOSE_WAIT means that the peer's FIN has arrived, so the data before it has
                    // been received and acknowledged too.
                    if (::getsockopt(printer, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
                        info.tcpi_state == TCP_CLOSE_WAIT)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ::close(printer);
            });
        }
        // Sends the end of the data, which the helper thread is waiting for; that is why the
        // "after end" row needs a second thread.
        writer.close();
    } catch (const PrintError& e) {
        // Either write() or close() may report the lost connection, so both stand in the same try
        // block and the stage decides.
        failed = e.stage();
        why = e.message();
    }
    // Joined before the checks, because these can return from the function and destroying a
    // joinable std::thread ends the program.
    if (printerSide.joinable()) printerSide.join();
    if (delivered) {
        QVERIFY2(!failed.has_value(), qPrintable(why));
        return;
    }
    QVERIFY2(failed.has_value(), "the job was reported as delivered");
    QVERIFY2(*failed == Stage::Write, qPrintable(why));
}

void TestPrintPlatform::socketPrinterThatStaysConnectedGetsTheJob() {
    // A printer that takes the data but keeps the connection open: the kernel accepts the
    // connection and acknowledges the bytes, nobody closes.
    LoopbackServer server;
    QVERIFY(server.ok());
    const QByteArray payload("^XA^FDkept open^FS^XZ\r\n");
    // The job is sent completely before anybody accepts the connection. It is small enough to wait
    // in the kernel's receive buffer, and the writer must stop waiting for a close that does not
    // come.
    PortWriter writer(PortTimeouts{2000, 5000, 200});
    QString why;
    QVERIFY2(!sendJob(writer, server.target(), payload, &why), qPrintable(why));

    const int connection = server.accept();
    QVERIFY(connection >= 0);
    // The comparison below returns from the function on failure; the guard closes the descriptor
    // on that path as well.
    const auto closeConnection = qScopeGuard([connection] { ::close(connection); });
    // The writer has closed its side already, so the loop reads what is buffered and then gets 0
    // instead of blocking.
    QByteArray received;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(connection, buffer, sizeof buffer)) > 0) received.append(buffer, n);
    QCOMPARE(received, payload);
}

void TestPrintPlatform::fileTargetIsTruncated_data() {
    QTest::addColumn<bool>("relative");
    QTest::newRow("absolute path, mapped") << false;
    QTest::newRow("relative to the working folder, inside the print-to-file folder") << true;
}

// A regular file the settings name (a mapped port, or a path inside the print-to-file folder) is
// written from its start: what it held before goes.
void TestPrintPlatform::fileTargetIsTruncated() {
    QFETCH(bool, relative);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tsprn"));
    {
        // The inner scope closes the file, so the old content is on disk before the writer opens
        // it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Longer than the payload, so that overwriting without truncating would leave a visible
        // tail.
        old.write("an older and much longer content that must go away\r\n");
    }
    const QString saved = QDir::currentPath();
    PortMap map;
    if (relative) {
        QVERIFY(QDir::setCurrent(dir.path()));
        // In this row the bare name "tsprn" is looked up against the working folder, and it counts
        // as named by the settings because that folder is the print-to-file folder.
        map.setFileFolder(dir.path());
    } else {
        map.insert(QStringLiteral("ARQUIVO"), path);
    }
    const Target target = platform::print::resolvePort(relative ? QStringLiteral("tsprn") : QStringLiteral("arquivo"), map);
    // The working folder is restored before the job is written. The file can then be found only if
    // resolving already turned the relative name into an absolute path, which the next check
    // confirms.
    QDir::setCurrent(saved);
    QCOMPARE(target.path, path);
    QVERIFY(target.regularFile);

    const QByteArray payload("linha 1linha 2\xe7\xe3o\r\n");
    PortWriter writer;
    QString why;
    QVERIFY2(!sendJob(writer, target, payload, &why), qPrintable(why));
    QCOMPARE(readFile(path), payload);
}

// A port typed by the clerk is a printer, never a file to replace: a device, a FIFO are written;
// a regular file (or nothing at that path) is refused at the opening and left as it was, unless
// the settings name it.
void TestPrintPlatform::typedPortNeverReplacesAFile_data() {
    QTest::addColumn<QString>("kind");     // what stands at the typed path
    QTest::addColumn<QString>("settings");  // "": none, "mapped": [ports], "folder": print_to_file_dir
    QTest::addColumn<bool>("written");
    QTest::newRow("character device") << "device" << "" << true;
    QTest::newRow("FIFO") << "fifo" << "" << true;
    QTest::newRow("regular file, not named") << "file" << "" << false;
    // Compare with the last row: the same missing path is refused here and created there, and the
    // only difference is the print-to-file folder.
    QTest::newRow("no file, not named") << "nothing" << "" << false;
    QTest::newRow("folder, not named") << "folder" << "" << false;
    QTest::newRow("regular file, mapped port") << "file" << "mapped" << true;
    QTest::newRow("regular file in the print-to-file folder") << "file" << "folder" << true;
    QTest::newRow("no file in the print-to-file folder") << "nothing" << "folder" << true;
}

void TestPrintPlatform::typedPortNeverReplacesAFile() {
    QFETCH(QString, kind);
    QFETCH(QString, settings);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("notas.txt"));
    const QByteArray before("notas do conferente\n");
    std::thread reader;
    QByteArray received;
    if (kind == QLatin1String("device")) {
        // A character device that exists everywhere and accepts any data; what was written cannot
        // be read back, so this row checks success alone.
        path = QStringLiteral("/dev/null");
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // Opening a FIFO for reading blocks until a writer comes, so the reader needs its own
        // thread. readAll() returns once the writer has closed its end.
        reader = std::thread([path, &received] {
            QFile fifo(path);
            if (fifo.open(QIODevice::ReadOnly)) received = fifo.readAll();
        });
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }
    PortMap map;
    QString typed = path;
    if (settings == QLatin1String("mapped")) {
        // Mapped in capitals and typed in lower case, so the permission has to hold for the
        // resolved mapping and not for the exact spelling.
        map.insert(QStringLiteral("NOTAS"), path);
        typed = QStringLiteral("notas");
    } else if (settings == QLatin1String("folder")) {
        map.setFileFolder(dir.path());
    }
    const QByteArray payload("^XA^FDetiqueta^FS^XZ\r\n");
    PortWriter writer(PortTimeouts{2000, 5000, 3000});
    QString why;
    // Resolving succeeds even for a path that will be refused, since the decision falls at the
    // opening. An exception here would escape and fail the test.
    const std::optional<Stage> failed = sendJob(writer, platform::print::resolvePort(typed, map), payload, &why);
    // The join makes the received bytes complete and safe to read from this thread.
    if (reader.joinable()) reader.join();
    if (written) {
        QVERIFY2(!failed, qPrintable(why));
        if (kind == QLatin1String("fifo")) QCOMPARE(received, payload);
        if (kind == QLatin1String("file") || kind == QLatin1String("nothing")) QCOMPARE(readFile(path), payload);
    } else {
        // An empty optional never equals a stage, so a job reported as delivered fails this check
        // too.
        QVERIFY2(failed == Stage::Open, qPrintable(why));
        // Refusing is not enough: the file must not have been truncated before the refusal, and in
        // the row checked next nothing may have been created.
        if (kind == QLatin1String("file")) QCOMPARE(readFile(path), before);
        if (kind == QLatin1String("nothing")) QVERIFY(!QFileInfo::exists(path));
    }
}

// A printer may reset the connection instead of closing it once it has read the whole job (some do
// when a job ends): the job was delivered, since every byte was acknowledged. One that resets in the
// middle of a job larger than it takes in did not get it.
void TestPrintPlatform::printerResetsTheConnection_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("whole");  // the printer reads the whole job before the reset
    QTest::newRow("small job read, then reset") << QByteArray("^XA^FDpequena^FS^XZ\r\n") << true;
    QTest::newRow("1 MiB job read, then reset") << everyByte(1024 * 1024) << true;
    QTest::newRow("reset after 4 bytes of a 1 MiB job") << everyByte(1024 * 1024) << false;
}

void TestPrintPlatform::printerResetsTheConnection() {
    QFETCH(QByteArray, payload);
    QFETCH(bool, whole);
    // The test uses a listener of its own, so the fault plan cannot leak into other tests through
    // the shared ones.
    PrinterListener printer;
    REQUIRE_BENCH(printer);
    PrinterListener::FaultPlan plan;
    // A value of 1 applies the fault to each delivery, hence to the single one made here.
    if (whole)
        plan.resetAfterWholeEvery = 1;
    else
        plan.cutEvery = 1;
    printer.setFaultPlan(plan);
    PortWriter writer;
    QString why;
    const std::optional<Stage> failed = sendJob(writer, platform::print::resolvePort(printer.deviceUri()), payload, &why);
    // The listener records a delivery on its own time, possibly after sendJob() has returned, so
    // the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(printer.deliveries().size(), 1, 5000);
    const PrinterListener::Delivery d = printer.deliveries().first();
    // Confirms that the planned fault really took place, before the writer's verdict is judged
    // against it.
    QCOMPARE(d.whole, whole);
    if (whole) {
        QVERIFY2(!failed, qPrintable(why));
        QVERIFY(d.bytes == payload);
    } else {
        QVERIFY2(failed == Stage::Write, qPrintable(why));
    }
}

void TestPrintPlatform::fifoReaderReceivesTheBytes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lp0"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // More than a pipe holds: the writer waits for the reader while it writes.
    const QByteArray payload = everyByte(1024 * 1024);

    QByteArray received;
    std::thread reader([&path, &received] {
        QFile fifo(path);
        if (fifo.open(QIODevice::ReadOnly)) received = fifo.readAll();
    });
    PortWriter writer;
    QString why;
    const std::optional<Stage> failed = sendJob(writer, Target::file(path), payload, &why);
    // The variable received belongs to the reader thread until this join. The reader ends because
    // sendJob() closes the port on success and on failure.
    reader.join();
    QVERIFY2(!failed, qPrintable(why));
    QCOMPARE(received.size(), payload.size());
    QVERIFY(received == payload);
}

// ---------------------------------------------------------------------------------------------
// Print-file encoding
// ---------------------------------------------------------------------------------------------

void TestPrintPlatform::windows1252_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("roundTrip");

    // The 27 characters that windows-1252 places between 0x80 and 0x9F; the five remaining bytes
    // of that range have a row of their own below.
    QTest::newRow("0x80-0x9F")
        << QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")
        << QByteArray::fromHex(
               "80 82 83 84 85 86 87 88 89 8a 8b 8c 8e 91 92 93 94 95 96 97 98 99 9a 9b 9c 9e 9f")
        << true;
    QTest::newRow("accents") << QStringLiteral("ÁÉÍÓÚÂÊÔÃÕÇÀÜ áéíóúâêôãõçàü ºª°§")
                             << QByteArray::fromHex(
                                    "c1c9cdd3dac2cad4c3d5c7c0dc20e1e9edf3fae2eaf4e3f5e7e0fc20baaab0a7")
                             << true;
    QTest::newRow("ASCII and line breaks")
        << QStringLiteral("^XA^FD123^FS\r\n^XZ") << QByteArray("^XA^FD123^FS\r\n^XZ") << true;
    QTest::newRow("undefined bytes keep their C1 characters")
        << QStringLiteral("\u0081\u008d\u008f\u0090\u009d") << QByteArray::fromHex("818d8f909d") << true;
    QTest::newRow("unmappable") << QStringLiteral("a✓bΩcこd") << QByteArray("a?b?c?d") << false;
    QTest::newRow("outside the BMP is one ?") << QStringLiteral("x\U0001F600y") << QByteArray("x?y") << false;
    // The bytes 0x80 and 0x9F belong to € and Ÿ, so these two control characters have no byte of
    // their own and must not be passed through as if they had.
    QTest::newRow("other C1 controls") << QStringLiteral("\u0080\u009f") << QByteArray("??") << false;
}

void TestPrintPlatform::windows1252() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, roundTrip);
    // An empty name means the default encoding, so all three spellings have to give the same
    // bytes.
    for (const QString& name : {QString(), QStringLiteral("windows-1252"), QStringLiteral("CP1252")}) {
        // Compared as hex text, so that a failure shows the differing bytes legibly.
        QCOMPARE(platform::print::encodeAnsi(text, name).toHex(' '), bytes.toHex(' '));
        // Rows with a replaced character cannot come back: the "?" that was written decodes to a
        // question mark.
        if (roundTrip) QCOMPARE(platform::print::decodeAnsi(bytes, name), text);
    }
}

void TestPrintPlatform::windows1252EveryByteRoundTrips() {
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    const QString text = platform::print::decodeAnsi(all);
    QCOMPARE(text.size(), 256);
    // Each byte has to decode to a real character, including the five that windows-1252 leaves
    // undefined; otherwise the last comparison could not hold.
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    // Three samples pin the table itself: 0x80 is €, 0x9F is Ÿ and 0xE7 is ç. Encoding and
    // decoding alone could agree with each other and both be wrong.
    QCOMPARE(text.at(0x80), QChar(0x20AC));
    QCOMPARE(text.at(0x9F), QChar(0x0178));
    QCOMPARE(text.at(0xE7), QChar(0x00E7));
    QCOMPARE(platform::print::encodeAnsi(text), all);
}

void TestPrintPlatform::otherEncodings_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // A separate column, because the text that comes back has "?" wherever the encoding lacks the
    // character.
    QTest::addColumn<QString>("decoded");
    QTest::newRow("UTF-8") << "UTF-8" << QStringLiteral("ção€") << QByteArray("\xc3\xa7\xc3\xa3o\xe2\x82\xac")
                           << QStringLiteral("ção€");
    // ISO-8859-1 has no euro sign, whereas ISO-8859-15 in the next row has it at 0xA4, so the two
    // must not be treated as the same encoding.
    QTest::newRow("ISO-8859-1, € unmappable")
        << "ISO-8859-1" << QStringLiteral("ção€") << QByteArray("\xe7\xe3o?") << QStringLiteral("ção?");
    QTest::newRow("ISO-8859-15") << "ISO-8859-15" << QStringLiteral("€Šç✓") << QByteArray("\xa4\xa6\xe7?")
                                 << QStringLiteral("€Šç?");
    QTest::newRow("IBM850") << "IBM850" << QStringLiteral("çÇ✓ã") << QByteArray("\x87\x80?\xc6")
                            << QStringLiteral("çÇ?ã");
}

void TestPrintPlatform::otherEncodings() {
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    QVERIFY(platform::print::isKnownEncoding(encoding));
    QCOMPARE(platform::print::encodeAnsi(text, encoding).toHex(' '), bytes.toHex(' '));
    QCOMPARE(platform::print::decodeAnsi(bytes, encoding), decoded);

    // A name nobody knows is a clear error, not a silent fallback.
    QVERIFY(!platform::print::isKnownEncoding(QStringLiteral("no-such-encoding")));
    // Encoding and decoding look the name up separately, so both have to refuse it.
    for (const bool encode : {true, false}) {
        try {
            if (encode)
                platform::print::encodeAnsi(text, QStringLiteral("no-such-encoding"));
            else
                platform::print::decodeAnsi(bytes, QStringLiteral("no-such-encoding"));
            QFAIL("an unknown encoding was accepted");
        } catch (const PrintError& e) {
            QCOMPARE(e.stage(), Stage::Encoding);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Spooler
// ---------------------------------------------------------------------------------------------

void TestPrintPlatform::submitFileArrivesExactly_data() {
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("toLabels");  // else the office listener
    QTest::newRow("named printer") << "labels" << true;
    // An empty name stands for the current printer, which cleanup() has reset, so the job has to
    // go to the default destination.
    QTest::newRow("current printer (the default)") << "" << false;
}

void TestPrintPlatform::submitFileArrivesExactly() {
    QFETCH(QString, printer);
    QFETCH(bool, toLabels);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("job.prn"));
    const QByteArray contents("^XA\r\n^FO20,20^FDA\xe7\xe3o 1^FS\r\n^XZ\r\n");
    {
        // The inner scope closes the file, so the scheduler gets the complete contents.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }
    int jobId = 0;
    try {
        jobId = Spooler::submitFile(path, printer);
    } catch (const PrintError& e) {
        QFAIL(qPrintable(e.message()));
    }
    QVERIFY(jobId > 0);
    PrinterListener& expected = toLabels ? *labels_ : *office_;
    PrinterListener& other = toLabels ? *office_ : *labels_;
    QVERIFY2(expected.waitForJobs(1, 20000), qPrintable(cups_->log().right(3000)));
    QCOMPARE(expected.jobs(), QList<QByteArray>{contents});
    // The bytes must reach the named queue's printer and no other; a copy on the second listener
    // would be a misdirected job.
    QCOMPARE(other.connectionCount(), 0);
}

void TestPrintPlatform::spoolerFailures_data() {
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<Stage>("stage");
    // The scheduler's own error numbers are not pinned down; for the missing file the system's
    // ENOENT is expected exactly.
    QTest::addColumn<int>("code");  // 0: any non-zero code
    QTest::addColumn<QString>("server");
    QTest::newRow("no such queue") << "no_such_queue" << true << Stage::OpenPrinter << 0 << "";
    QTest::newRow("scheduler unreachable")
        << "labels" << true << Stage::OpenPrinter << 0 << "/nonexistent/cups.sock";
    QTest::newRow("queue rejects jobs") << "closed" << true << Stage::AddJob << 0 << "";
    QTest::newRow("missing file") << "labels" << false << Stage::Transfer << int(ENOENT) << "";
}

void TestPrintPlatform::spoolerFailures() {
    QFETCH(QString, printer);
    QFETCH(bool, fileExists);
    QFETCH(Stage, stage);
    QFETCH(int, code);
    QFETCH(QString, server);
    // An empty value in most rows means no configured server. The unreachable path stays set until
    // cleanup() clears it.
    Spooler::setServer(server);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("job.prn"));
    if (fileExists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("^XA^XZ\r\n");
    }
    // Both ways into the spooler have to fail at the same stage with the same kind of error.
    for (const bool raw : {false, true}) {
        // A raw job comes from memory, so the missing-file row has no raw counterpart.
        if (raw && !fileExists) continue;
        try {
            if (raw)
                Spooler::printRaw(printer, "^XA^XZ", QStringLiteral("raw"));
            else
                Spooler::submitFile(path, printer);
            QFAIL("the job was reported as printed");
        } catch (const PrintError& e) {
            QVERIFY2(e.stage() == stage, qPrintable(e.message()));
            if (code != 0)
                QCOMPARE(e.code(), code);
            else
                QVERIFY2(e.code() > 0, qPrintable(e.message()));
            QVERIFY(!e.systemText().isEmpty());
            // The error names the printer, even in the row where the file is what is missing.
            QCOMPARE(e.target(), printer);
        }
    }
    // A refused job must not linger in the scheduler, where it could print later; the listeners
    // are checked after it is idle.
    QTRY_COMPARE_WITH_TIMEOUT(cups_->activeJobCount(), 0, 10000);
    QCOMPARE(labels_->connectionCount(), 0);
    QCOMPARE(office_->connectionCount(), 0);
}

void TestPrintPlatform::selectPrinterContaining_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("current");
    // The result depends on the order of the list: alpha_zebra comes before beta_zebra, and the
    // first match wins.
    QTest::newRow("first of two matches") << "zebra" << true << "alpha_zebra";
    QTest::newRow("any letter case") << "ZeBrA" << true << "alpha_zebra";
    QTest::newRow("one match") << "BETA" << true << "beta_zebra";
    QTest::newRow("empty part matches the first") << "" << true << "alpha_zebra";
    QTest::newRow("no match keeps the current") << "Generic" << false << "labels";
}

void TestPrintPlatform::selectPrinterContaining() {
    QFETCH(QString, part);
    QFETCH(bool, matches);
    QFETCH(QString, current);
    // Checked first, because the expected matches mean nothing if the scheduler lists its queues
    // in another order.
    QCOMPARE(Spooler::printers(), kQueues);
    QCOMPARE(Spooler::currentPrinter(), QStringLiteral("office"));  // the default destination
    // Starts from a printer that is neither the default nor a match for "zebra", so that keeping
    // the current one can be told from falling back to the default.
    Spooler::setCurrentPrinter(QStringLiteral("labels"));
    QCOMPARE(Spooler::selectPrinterContaining(part), matches);
    QCOMPARE(Spooler::currentPrinter(), current);
}

void TestPrintPlatform::printRawFromWorker_data() {
    QTest::addColumn<bool>("configuredServer");
    QTest::newRow("scheduler from CUPS_SERVER") << false;
    QTest::newRow("configured scheduler, CUPS_SERVER elsewhere") << true;
}

void TestPrintPlatform::printRawFromWorker() {
    QFETCH(bool, configuredServer);
    // An optional, so the variable changes in one row only and is restored on each way out of the
    // function, failed checks included.
    std::optional<ScopedEnvironment> elsewhere;
    if (configuredServer) {
        // The variable points to a socket that does not exist. The job can arrive only if the
        // configured server takes precedence.
        elsewhere.emplace("CUPS_SERVER", QByteArray("/nonexistent/cups.sock"));
        Spooler::setServer(cups_->serverPath());
    }
    const QByteArray payload("^XA^FDfrom a worker^FS^XZ");
    int jobId = 0;
    QString failure;
    // The exception is caught inside the thread, since one leaving the thread function would end
    // the program. The locals are shared by reference without a lock, because the test reads them
    // only after wait().
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            jobId = Spooler::printRaw(QStringLiteral("labels"), payload, QStringLiteral("worker job"));
        } catch (const PrintError& e) {
            failure = e.message();
        }
    }));
    worker->start();
    QVERIFY(worker->wait(30000));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(jobId > 0);
    QVERIFY2(labels_->waitForJobs(1, 20000), qPrintable(cups_->log().right(3000)));
    QCOMPARE(labels_->jobs(), QList<QByteArray>{payload});
}

void TestPrintPlatform::severalThreadsAtOnce() {
    // Threads writing to a socket port and threads printing raw jobs through the spooler, all at
    // once, each with its own writer; every job arrives whole.
    constexpr int perKind = 3;
    QList<QByteArray> portJobs;
    QList<QByteArray> spoolerJobs;
    for (int i = 0; i < perKind; ++i) {
        // The number in front tells the jobs apart. Each port job is 64 KiB plus its prefix, so
        // mixed streams would show in the comparison.
        portJobs.append(QByteArray("port job ") + QByteArray::number(i) + everyByte(64 * 1024));
        spoolerJobs.append(QByteArray("spooler job ") + QByteArray::number(i));
    }
    // Resolved once and then only read by the threads.
    const Target port = platform::print::resolvePort(labels_->deviceUri());
    QStringList failures;
    QMutex failuresMutex;
    // Collects the messages under a lock; the checks themselves run on the main thread after all
    // workers have ended.
    const auto fail = [&](const QString& why) {
        QMutexLocker lock(&failuresMutex);
        failures.append(why);
    };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < perKind; ++i) {
        // The index is captured by value: by reference, each thread would see whatever the loop
        // had reached, or a variable that no longer exists.
        threads.emplace_back(QThread::create([&, i] {
            PortWriter writer;
            QString why;
            if (sendJob(writer, port, portJobs.at(i), &why)) fail(why);
        }));
        threads.emplace_back(QThread::create([&, i] {
            try {
                Spooler::printRaw(QStringLiteral("office"), spoolerJobs.at(i), QStringLiteral("thread job"));
            } catch (const PrintError& e) {
                fail(e.message());
            }
        }));
    }
    // Started in a loop of their own, after all are created, so that their work overlaps as much
    // as possible.
    for (auto& thread : threads) thread->start();
    for (auto& thread : threads) QVERIFY(thread->wait(60000));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

    QVERIFY(labels_->waitForJobs(perKind, 20000));
    QVERIFY2(office_->waitForJobs(perKind, 20000), qPrintable(cups_->log().right(3000)));
    // The order of arrival depends on the threads, so both lists are sorted and compared as sets
    // that keep duplicates.
    const auto sorted = [](QList<QByteArray> jobs) {
        std::sort(jobs.begin(), jobs.end());
        return jobs;
    };
    QCOMPARE(sorted(labels_->jobs()), sorted(portJobs));
    QCOMPARE(sorted(office_->jobs()), sorted(spoolerJobs));
}

void TestPrintPlatform::textJob_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("onWorker");
    QTest::addColumn<bool>("severalPages");
    // The lines include characters beyond ASCII and printer commands; in a text job the commands
    // must appear as printed text.
    const QStringList three = {QStringLiteral("first line 4711"), QStringLiteral("second line çã€"),
                               QStringLiteral("third line ^XA^XZ")};
    QStringList many;
    for (int i = 1; i <= 200; ++i) many.append(QStringLiteral("line %1").arg(i, 3, 10, QLatin1Char('0')));
    QTest::newRow("three lines") << three << false << false;
    QTest::newRow("three lines, worker thread") << three << true << false;
    QTest::newRow("200 lines, worker thread") << many << true << true;
}

void TestPrintPlatform::textJob() {
    QFETCH(QStringList, lines);
    QFETCH(bool, onWorker);
    QFETCH(bool, severalPages);
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    int jobId = 0;
    QString failure;
    // One function for both cases, called directly or run by a thread, so the rows differ in the
    // thread alone.
    const auto print = [&] {
        try {
            jobId = platform::print::printTextJob(QStringLiteral("office"), text, QStringLiteral("text job"));
        } catch (const PrintError& e) {
            failure = e.message();
        }
    };
    if (onWorker) {
        std::unique_ptr<QThread> worker(QThread::create(print));
        worker->start();
        QVERIFY(worker->wait(60000));
    } else {
        print();
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(jobId > 0);

    QVERIFY2(office_->waitForJobs(1, 30000), qPrintable(cups_->log().right(3000)));
    // The raw queue passes the job on unchanged, so the listener holds the very PDF that was
    // submitted.
    const QByteArray pdf = office_->jobs().constFirst();
    QVERIFY2(pdf.startsWith("%PDF-"), pdf.left(64).toHex(' ').constData());
    const QString readBack =
        popplerOutput(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-enc"), QStringLiteral("UTF-8")});
    // The text is read back from the PDF, which proves that the characters were kept as text and
    // that no line was lost at a page break.
    for (const QString& line : lines)
        QVERIFY2(readBack.contains(line), qPrintable(line + QStringLiteral(" in:\n") + readBack));
    const int pages = pdfPageCount(pdf);
    if (severalPages) {
        // The exact number depends on font and paper size, so just a break is required.
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        // Extracts page 1 alone: the first line must be on it and the last one not, which shows
        // that the text really flows over the pages.
        const QString firstPage = popplerOutput(
            QStringLiteral("pdftotext"), pdf,
            {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1")});
        QVERIFY(firstPage.contains(lines.constFirst()));
        QVERIFY(!firstPage.contains(lines.constLast()));
    } else {
        QCOMPARE(pages, 1);
    }
    QCOMPARE(labels_->connectionCount(), 0);
}

void TestPrintPlatform::textJobFailures_data() {
    QTest::addColumn<QString>("printer");
    QTest::addColumn<Stage>("stage");
    QTest::newRow("no such printer") << "no_such_queue" << Stage::Open;
    // Here the rejection surfaces when the job is ended, so the stage is Close; the same queue
    // gives Write through a port and AddJob through the spooler.
    QTest::newRow("printer rejects jobs") << "closed" << Stage::Close;
}

void TestPrintPlatform::textJobFailures() {
    QFETCH(QString, printer);
    QFETCH(Stage, stage);
    try {
        platform::print::printTextJob(printer, QStringLiteral("some text"));
        QFAIL("the text job was reported as printed");
    } catch (const PrintError& e) {
        QVERIFY2(e.stage() == stage, qPrintable(e.message()));
        QVERIFY2(e.code() > 0, qPrintable(e.message()));
    }
    // "office" is the default destination, so a connection here would mean that the text went to
    // the default printer instead of failing.
    QCOMPARE(office_->connectionCount(), 0);
}

// Supplies main() with the application object that the tests need. The moc output is included
// below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPrintPlatform)
#include "tst_print_platform.moc"
