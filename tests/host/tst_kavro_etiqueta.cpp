// kavro-etiqueta run as a plant's IT would run it: a ZPL file becomes a PNG that a bar code reader
// reads back, the commands not drawn are listed on the standard error, and each mistake gives one
// clear line and a non-zero exit.

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "test_database.h"

class TestKavroEtiqueta : public QObject {
    Q_OBJECT

    struct Run {
        int code;
        QString out;
        QStringList errLines;  // the program's own lines
    };
    static Run run(const QStringList& args) {
        QProcess p;
        p.setProgram(QStringLiteral(CF_KAVRO_ETIQUETA));
        p.setArguments(args);
        p.start();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {-1, {}, {"timeout"}};
        }
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                lines.filter(QRegularExpression("^kavro-etiqueta: "))};
    }
    static QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
        return file.fileName();
    }

private slots:
    void drawsTheLabelAndListsWhatItDoesNotDraw_data();
    void drawsTheLabelAndListsWhatItDoesNotDraw();
    void failuresAreOneClearLine_data();
    void failuresAreOneClearLine();
    void layoutOfTheDatabase_data();
    void layoutOfTheDatabase();
};

void TestKavroEtiqueta::drawsTheLabelAndListsWhatItDoesNotDraw_data() {
    QTest::addColumn<QString>("dpi");
    QTest::newRow("203 dpi") << "203";
    QTest::newRow("300 dpi") << "300";
    QTest::newRow("600 dpi") << "600";
}

void TestKavroEtiqueta::drawsTheLabelAndListsWhatItDoesNotDraw() {
    QFETCH(QString, dpi);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString zpl = writeFile(dir, "etiqueta.zpl",
                                  "^XA\r\n^MMT^PW600^LL400\r\n"
                                  "^FO40,40^A0N,40,40^FDCaixa 0001^FS\r\n"
                                  "^FO40,120^BY2^BCN,100,Y,N^FD7891234567895001^FS\r\n"
                                  "~JSO^XZ\r\n");
    QVERIFY(!zpl.isEmpty());
    const QString png = dir.filePath("etiqueta.png");
    const Run r = run({"--zpl", zpl, "--dpi", dpi, "--out", png});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.errLines, QStringList({"kavro-etiqueta: comando não desenhado ^MM (linha 2, coluna 1)",
                                      "kavro-etiqueta: comando não desenhado ~JS (linha 5, coluna 1)"}));

    QImage image(png);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(600, 400));
    QCOMPARE(image.dotsPerMeterX(), qRound(dpi.toInt() / 0.0254));

    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    QVERIFY2(!zbarimg.isEmpty(), "zbarimg not found (Debian package zbar-tools; scripts/deps installs it)");
    QProcess reader;
    reader.start(zbarimg, {"--nodbus", "-q", "--raw", "-Sdisable", "-Scode128.enable", png});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QString("7891234567895001"));
}

void TestKavroEtiqueta::failuresAreOneClearLine_data() {
    QTest::addColumn<QStringList>("args");  // ZPL and PNG stand for files in a temporary folder
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("no ZPL file") << QStringList{"--out", "PNG"} << 2
                                 << "kavro-etiqueta: informe o arquivo ZPL com --zpl";
    QTest::newRow("no PNG file") << QStringList{"--zpl", "ZPL"} << 2
                                 << "kavro-etiqueta: informe o arquivo PNG a gravar com --out";
    QTest::newRow("resolution not offered") << QStringList{"--zpl", "ZPL", "--dpi", "150", "--out", "PNG"}
                                            << 2 << "kavro-etiqueta: --dpi deve ser 203, 300 ou 600";
    QTest::newRow("resolution not a number") << QStringList{"--zpl", "ZPL", "--dpi", "alta", "--out", "PNG"}
                                             << 2 << "kavro-etiqueta: --dpi deve ser 203, 300 ou 600";
    QTest::newRow("unknown option") << QStringList{"--zpl", "ZPL", "--out", "PNG", "--cor", "azul"} << 2
                                    << "kavro-etiqueta: opção desconhecida: cor";
    QTest::newRow("option without its value")
        << QStringList{"--out", "PNG", "--zpl"} << 2 << "kavro-etiqueta: linha de comando inválida";
    QTest::newRow("missing ZPL file")
        << QStringList{"--zpl", "/nonexistent/etiqueta.zpl", "--out", "PNG"} << 1
        << "kavro-etiqueta: não foi possível ler /nonexistent/etiqueta.zpl: ";
    QTest::newRow("not a label") << QStringList{"--zpl", "TEXT", "--out", "PNG"} << 1
                                 << "kavro-etiqueta: TEXT não tem uma etiqueta ZPL";
    QTest::newRow("PNG cannot be written")
        << QStringList{"--zpl", "ZPL", "--out", "/nonexistent/etiqueta.png"} << 1
        << "kavro-etiqueta: não foi possível gravar /nonexistent/etiqueta.png: ";
}

void TestKavroEtiqueta::failuresAreOneClearLine() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString zpl = writeFile(dir, "etiqueta.zpl", "^XA^FO10,10^A0N,30,30^FDok^FS^XZ");
    const QString text = writeFile(dir, "leiame.txt", "isto não é uma etiqueta\n");
    const QString png = dir.filePath("etiqueta.png");
    args.replaceInStrings(QRegularExpression("^ZPL$"), zpl);
    args.replaceInStrings(QRegularExpression("^TEXT$"), text);
    args.replaceInStrings(QRegularExpression("^PNG$"), png);
    message.replace("TEXT", text);

    const Run r = run(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.errLines.size() == 1, qPrintable(r.errLines.join('\n')));
    QVERIFY2(r.errLines.first().startsWith(message), qPrintable(r.errLines.first()));
    QVERIFY(!QFile::exists(png));
}

// A layout key of the database: its template for the resolution asked for, placeholders as they
// stand; a key without a layout, a resolution without its template and an unreachable database give
// one clear line.
void TestKavroEtiqueta::layoutOfTheDatabase_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("dpi");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // empty: drawn
    QTest::newRow("203 dpi") << "70" << "203" << true << 0 << QString();
    QTest::newRow("300 dpi") << "70" << "300" << true << 0 << QString();
    QTest::newRow("no template for 600 dpi")
        << "70" << "600" << true << 1 << "kavro-etiqueta: o layout de etiqueta 70 não tem código ZPL para 600 dpi";
    QTest::newRow("no such layout") << "71" << "203" << true << 1
                                    << "kavro-etiqueta: o layout de etiqueta 71 não existe";
    QTest::newRow("key not a number") << "setenta" << "203" << true << 2
                                      << "kavro-etiqueta: --layout deve ser um número";
    QTest::newRow("database unreachable") << "70" << "203" << false << 1 << "kavro-etiqueta: banco de dados: ";
}

void TestKavroEtiqueta::layoutOfTheDatabase() {
    QFETCH(QString, key);
    QFETCH(QString, dpi);
    QFETCH(bool, reachable);
    QFETCH(int, code);
    QFETCH(QString, message);
    TestDatabase db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    db.exec("INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout, layout_etiqueta,"
            " layout_etiqueta_300dpi) VALUES (70, 'Caixa', 'SELECT 1 FROM kavro.dual', 1, 1,"
            " '^XA^PW400^LL200^FO20,20^BY2^BCN,80,Y,N^FD12345678^FS^FO20,150^A0N,30,30^FD<<NOME>>^FS^XZ',"
            " '^XA^PW600^LL300^FO30,30^BY3^BCN,120,Y,N^FD12345678^FS^XZ')");
    QTemporaryDir dir;
    const QString png = dir.filePath("layout.png");
    const QString conninfo = reachable ? db.connectionString() : QStringLiteral("host=/nonexistent dbname=nada");
    const Run r = run({"--database", conninfo, "--layout", key, "--dpi", dpi, "--out", png});
    QCOMPARE(r.code, code);
    if (!message.isEmpty()) {
        QVERIFY2(r.errLines.size() == 1 && r.errLines.first().startsWith(message), qPrintable(r.errLines.join('\n')));
        QVERIFY(!QFile::exists(png));
        return;
    }
    QVERIFY2(r.errLines.isEmpty(), qPrintable(r.errLines.join('\n')));
    QImage image(png);
    QCOMPARE(image.size(), dpi == "203" ? QSize(400, 200) : QSize(600, 300));
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    QVERIFY2(!zbarimg.isEmpty(), "zbarimg not found (Debian package zbar-tools; scripts/deps installs it)");
    QProcess reader;
    reader.start(zbarimg, {"--nodbus", "-q", "--raw", "-Sdisable", "-Scode128.enable", png});
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), QString("12345678"));
}

QTEST_GUILESS_MAIN(TestKavroEtiqueta)
#include "tst_kavro_etiqueta.moc"
