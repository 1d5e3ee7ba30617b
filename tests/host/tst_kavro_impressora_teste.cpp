// The demo's label printer as a person trying the demo meets it: it says where it listens, keeps
// each job as it came with a picture of its label, and answers a status query as a ready printer.

#include <QDir>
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

        // A job as a host sends it: one connection, the bytes, the hang-up.
        auto send = [port](const QByteArray& bytes) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            if (!socket.waitForConnected(5000)) return false;
            socket.write(bytes);
            const bool written = socket.waitForBytesWritten(5000);
            socket.disconnectFromHost();
            if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(5000);
            return written;
        };
        const QByteArray job = "^XA^PW300^LL200^FO20,20^BY2^BCN,80,Y,N^FD(2)1001(Q)4^FS^XZ\r\n";
        QVERIFY(send(job));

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

        // A text job (an export layout's print file) is kept with a picture of its text too.
        const QByteArray texto = "CAIXA 501(2)501(Q)4 A\xC7OUGUE\r\n";
        QVERIFY(send(texto));
        // the picture is whole once the printer has told it on its output
        QByteArray told;
        QTRY_VERIFY_WITH_TIMEOUT((told += printer.readAllStandardOutput()).contains("job-0002.png"), 10000);
        QFile keptText(dir.filePath(QStringLiteral("job-0002.prn")));
        QVERIFY(keptText.open(QIODevice::ReadOnly));
        QCOMPARE(keptText.readAll(), texto);
        const QImage picture(dir.filePath(QStringLiteral("job-0002.png")));
        QVERIFY(picture.width() > 200 && picture.height() > 20);
        int dark = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 100;
        QVERIFY2(dark > 100, "the text is not drawn");
        QDir().mkpath(QStringLiteral(CF_SCREENSHOT_DIR));
        picture.save(QStringLiteral(CF_SCREENSHOT_DIR "/impressora_teste_texto.png"));
        printer.kill();
        printer.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestKavroImpressoraTeste)
#include "tst_kavro_impressora_teste.moc"
