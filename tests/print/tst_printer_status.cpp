// A label printer's host status (~HS), asked of the loopback printer of the bench: each condition
// it reports, a printer that keeps silent, hangs up or is not there, and answers read from text.

#include "printer_bench.h"

#include <QtTest>

#include <thread>
#include <vector>

#include "platform/print/port_writer.h"
#include "platform/print/printer_status.h"

using platform::print::PrinterCondition;
using platform::print::PrinterStatus;

Q_DECLARE_METATYPE(PrinterListener::HostStatus)
Q_DECLARE_METATYPE(PrinterListener::Mode)

namespace {

// Short: the loopback printer answers at once; only the silent one makes the query wait it out.
constexpr int kTimeoutMs = 1500;

QString conditionNames(const QList<PrinterCondition>& conditions) {
    QStringList names;
    for (PrinterCondition condition : conditions) names << platform::print::conditionText(condition);
    return names.join(", ");
}

// A Zebra answer with the four flags (b, c of string 1; o, p of string 2) as given.
QByteArray answer(const char* paperOut, const char* paused, const char* headUp, const char* ribbonOut) {
    return QByteArray("\x02") + "030," + paperOut + "," + paused + ",1245,000,0,0,0,000,0,0,0\x03\r\n\x02" +
           "001,0," + headUp + "," + ribbonOut + ",1,2,6,0,00000000,1,000\x03\r\n\x02" + "1234,0\x03\r\n";
}

}  // namespace

class TestPrinterStatus : public QObject {
    Q_OBJECT

private slots:
    void conditions_data();
    void conditions();
    void statusQueryIsNotALabel();
    void severalThreadsAtOnce();
    void hostThatDoesNotResolve();
    void parse_data();
    void parse();
};

void TestPrinterStatus::conditions_data() {
    QTest::addColumn<PrinterListener::Mode>("mode");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<PrinterListener::HostStatus>("flags");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("conditions");
    QTest::addColumn<int>("queries");  // status queries the printer received
    QTest::addColumn<QString>("failure");

    using Mode = PrinterListener::Mode;
    QTest::newRow("ready") << Mode::Record << true << PrinterListener::HostStatus{} << true << "" << 1 << "";
    QTest::newRow("paper out") << Mode::Record << true
                               << PrinterListener::HostStatus{true, false, false, false} << true
                               << "sem papel" << 1 << "";
    QTest::newRow("ribbon out") << Mode::Record << true
                                << PrinterListener::HostStatus{false, true, false, false} << true
                                << "sem fita" << 1 << "";
    QTest::newRow("head open") << Mode::Record << true
                               << PrinterListener::HostStatus{false, false, true, false} << true
                               << "cabeça aberta" << 1 << "";
    QTest::newRow("paused") << Mode::Record << true << PrinterListener::HostStatus{false, false, false, true}
                            << true << "em pausa" << 1 << "";
    QTest::newRow("everything at once")
        << Mode::Record << true << PrinterListener::HostStatus{true, true, true, true} << true
        << "sem papel, sem fita, cabeça aberta, em pausa" << 1 << "";
    QTest::newRow("no answer") << Mode::Record << false
                               << PrinterListener::HostStatus{true, false, false, false} << false << "" << 1
                               << "no answer within";
    QTest::newRow("hangs up") << Mode::CloseAtOnce << true << PrinterListener::HostStatus{} << false << ""
                              << 0 << "no answer";
    QTest::newRow("nothing listens") << Mode::Refuse << true << PrinterListener::HostStatus{} << false << ""
                                     << 0 << "cannot connect";
}

void TestPrinterStatus::conditions() {
    QFETCH(PrinterListener::Mode, mode);
    QFETCH(bool, answers);
    QFETCH(PrinterListener::HostStatus, flags);
    QFETCH(bool, known);
    QFETCH(QString, conditions);
    QFETCH(int, queries);
    QFETCH(QString, failure);

    PrinterListener printer;
    REQUIRE_BENCH(printer);
    printer.setStatus(flags);
    printer.setAnswersStatus(answers);
    QVERIFY(printer.setMode(mode));

    const PrinterStatus status = platform::print::queryHostStatus("127.0.0.1", printer.port(), kTimeoutMs);
    QCOMPARE(status.known, known);
    QCOMPARE(conditionNames(status.conditions()), conditions);
    if (failure.isEmpty())
        QVERIFY2(status.failure.isEmpty(), qPrintable(status.failure));
    else
        QVERIFY2(status.failure.startsWith(failure), qPrintable(status.failure));
    QCOMPARE(printer.statusQueryCount(), queries);
    QVERIFY(printer.jobs().isEmpty());
}

void TestPrinterStatus::statusQueryIsNotALabel() {
    // Asked first, then sent a label: the printer has one status query and one job, the label.
    PrinterListener printer;
    REQUIRE_BENCH(printer);
    printer.setStatus({false, false, false, true});
    const PrinterStatus status = platform::print::queryHostStatus("127.0.0.1", printer.port(), kTimeoutMs);
    QVERIFY(status.known && status.paused);

    const QByteArray label("^XA^FO10,10^A0N,30,30^FD~HS^FS^XZ\r\n");
    platform::print::PortWriter port;
    port.open(platform::print::Target::socket("127.0.0.1", printer.port()));
    port.write(label);
    port.close();
    QVERIFY(printer.waitForJobs(1, 5000));
    QCOMPARE(printer.jobs(), QList<QByteArray>{label});
    QCOMPARE(printer.statusQueryCount(), 1);
    QCOMPARE(printer.connectionCount(), 2);

    printer.clear();
    QCOMPARE(printer.statusQueryCount(), 0);
}

void TestPrinterStatus::severalThreadsAtOnce() {
    PrinterListener printer;
    REQUIRE_BENCH(printer);
    printer.setStatus({false, true, false, false});
    constexpr int kThreads = 4;
    std::vector<PrinterStatus> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&results, &printer, i] {
            results[size_t(i)] = platform::print::queryHostStatus("127.0.0.1", printer.port(), kTimeoutMs);
        });
    for (std::thread& thread : threads) thread.join();
    for (const PrinterStatus& status : results) {
        QVERIFY2(status.known, qPrintable(status.failure));
        QCOMPARE(conditionNames(status.conditions()), QString("sem fita"));
    }
    QCOMPARE(printer.statusQueryCount(), kThreads);
}

void TestPrinterStatus::hostThatDoesNotResolve() {
    const PrinterStatus status = platform::print::queryHostStatus("impressora.invalid", 9100, kTimeoutMs);
    QVERIFY(!status.known);
    QVERIFY(status.conditions().isEmpty());
    QVERIFY2(status.failure.startsWith("cannot resolve impressora.invalid"), qPrintable(status.failure));
}

void TestPrinterStatus::parse_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("conditions");

    QTest::newRow("ready") << answer("0", "0", "0", "0") << true << "";
    QTest::newRow("paper out") << answer("1", "0", "0", "0") << true << "sem papel";
    QTest::newRow("paused") << answer("0", "1", "0", "0") << true << "em pausa";
    QTest::newRow("head up") << answer("0", "0", "1", "0") << true << "cabeça aberta";
    QTest::newRow("ribbon out") << answer("0", "0", "0", "1") << true << "sem fita";
    QTest::newRow("blanks around flags") << answer(" 1", "0 ", "0", "0") << true << "sem papel";
    QTest::newRow("third string missing")
        << answer("1", "0", "0", "0").left(answer("1", "0", "0", "0").lastIndexOf('\x02')) << true
        << "sem papel";
    QTest::newRow("one string only") << QByteArray(
                                            "\x02"
                                            "030,1,0,1245,000,0,0,0,000,0,0,0\x03\r\n")
                                     << false << "";
    QTest::newRow("string not closed") << answer("1", "0", "0", "0").left(60) << false << "";
    QTest::newRow("flag not 0 or 1") << answer("2", "0", "0", "0") << false << "";
    QTest::newRow("flag empty") << answer("", "0", "0", "0") << false << "";
    QTest::newRow("too few fields") << QByteArray(
                                           "\x02"
                                           "030\x03\r\n\x02"
                                           "001\x03\r\n")
                                    << false << "";
    QTest::newRow("not a status") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << false << "";
    QTest::newRow("nothing") << QByteArray() << false << "";
}

void TestPrinterStatus::parse() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, known);
    QFETCH(QString, conditions);
    const PrinterStatus status = platform::print::parseHostStatus(answer);
    QCOMPARE(status.known, known);
    QCOMPARE(conditionNames(status.conditions()), conditions);
    QCOMPARE(status.failure.isEmpty(), known);
}

QTEST_MAIN(TestPrinterStatus)
#include "tst_printer_status.moc"
