// The demo's label printer as a person trying the demo meets it: it says where it listens, keeps
// each job as it came with a picture of its label, and answers a status query as a ready printer.

#include <QImage>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/print/printer_status.h"

class TestKavroImpressoraTeste : public QObject {
    Q_OBJECT

private slots:
    void keepsJobsAndAnswersStatus() {
        QTemporaryDir dir;
        QProcess printer;
        printer.start(QStringLiteral(CF_KAVRO_IMPRESSORA_TESTE), {QStringLiteral("--pasta"), dir.path()});
        QVERIFY(printer.waitForStarted(10000));
        QVERIFY(printer.waitForReadyRead(10000));
        const QString uri = QString::fromUtf8(printer.readLine()).trimmed();
        QVERIFY2(uri.startsWith(QStringLiteral("socket://127.0.0.1:")), qPrintable(uri));
        const quint16 port = uri.section(QLatin1Char(':'), -1).toUShort();

        const QByteArray job = "^XA^PW300^LL200^FO20,20^BY2^BCN,80,Y,N^FD(2)1001(Q)4^FS^XZ\r\n";
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(job);
        QVERIFY(socket.waitForBytesWritten(5000));
        socket.disconnectFromHost();

        const platform::print::PrinterStatus status =
            platform::print::queryHostStatus(QStringLiteral("127.0.0.1"), port, 5000);
        QVERIFY2(status.known, qPrintable(status.failure));
        QVERIFY(status.conditions().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("job-0001.png"))), 10000);
        QFile kept(dir.filePath(QStringLiteral("job-0001.prn")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), job);
        QCOMPARE(QImage(dir.filePath(QStringLiteral("job-0001.png"))).size(), QSize(300, 200));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("job-0002.prn"))));  // the query is no job
        printer.kill();
        printer.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestKavroImpressoraTeste)
#include "tst_kavro_impressora_teste.moc"
