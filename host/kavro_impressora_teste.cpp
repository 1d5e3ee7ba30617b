// kavro-impressora-teste: a label printer on the loopback interface for trying the system without
// one. It takes raw print jobs on 127.0.0.1 (as a network label printer takes them on port 9100),
// keeps each job in a folder as it came (job-NNNN.prn) with a picture of it (job-NNNN.png): the first
// label of a ZPL job, the lines of a text job (an export layout's print file) in the printer's fixed
// font; and it answers a host status query (~HS) as a ready Zebra printer does.
//
//   kavro-impressora-teste --pasta PASTA [--porta N] [--dpi 203|300|600]
//
// Port 0 (the default) takes a free port. Once it listens, it writes one line to the standard
// output: "socket://127.0.0.1:PORT", and then a line per job it keeps. Only 127.0.0.1 is listened
// on: nothing outside this machine can send to it.
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <algorithm>
#include <memory>

#include "platform/print/ansi_encoding.h"
#include "platform/print/zpl_renderer.h"

namespace {

const QString kProgram = QStringLiteral("kavro-impressora-teste");

int fail(const QString& message, int code) {
    QTextStream(stderr) << kProgram << QStringLiteral(": ") << message << Qt::endl;
    return code;
}

void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) QTextStream(stderr) << message << Qt::endl;
}

// What a ready Zebra printer answers to ~HS: paper, pause, head and ribbon flags all 0.
const QByteArray kStatusPronta =
    "\x02"
    "030,0,0,1245,000,0,0,0,000,0,0,0\x03\r\n"
    "\x02"
    "000,0,0,0,0,2,4,0,00000000,1,000\x03\r\n"
    "\x02"
    "1234,0\x03\r\n";

bool consultaStatus(const QByteArray& bytes) {
    return bytes.trimmed() == "~HS";
}

// A text job as a printer prints it with its fixed font: a line per line break, black on white, on
// a paper as wide as the longest line.
QImage figuraTexto(const QByteArray& bytes) {
    QString texto;
    try {
        texto = platform::print::decodeAnsi(bytes, QStringLiteral("windows-1252"));
    } catch (...) {
        texto = QString::fromLatin1(bytes);
    }
    texto.remove(QLatin1Char('\r'));
    QStringList linhas = texto.split(QLatin1Char('\n'));
    while (linhas.size() > 1 && linhas.last().isEmpty()) linhas.removeLast();
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fonte.setPixelSize(24);
    const QFontMetrics medidas(fonte);
    int largura = 0;
    for (const QString& linha : linhas) largura = std::max(largura, medidas.horizontalAdvance(linha));
    const int margem = 20;
    QImage figura(largura + 2 * margem, int(linhas.size()) * medidas.lineSpacing() + 2 * margem,
                  QImage::Format_RGB32);
    figura.fill(Qt::white);
    QPainter pintor(&figura);
    pintor.setFont(fonte);
    pintor.setPen(Qt::black);
    for (int i = 0; i < linhas.size(); ++i)
        pintor.drawText(margem, margem + i * medidas.lineSpacing() + medidas.ascent(), linhas.at(i));
    return figura;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietQt);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(kProgram);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Impressora de etiquetas de teste em 127.0.0.1: guarda cada trabalho numa pasta."));
    parser.addHelpOption();
    const QCommandLineOption pastaOpt(
        QStringLiteral("pasta"), QStringLiteral("pasta onde os trabalhos ficam"), QStringLiteral("pasta"));
    const QCommandLineOption portaOpt(QStringLiteral("porta"),
                                      QStringLiteral("porta TCP (0: uma porta livre; padrão 0)"),
                                      QStringLiteral("porta"), QStringLiteral("0"));
    const QCommandLineOption dpiOpt(QStringLiteral("dpi"),
                                    QStringLiteral("resolução das figuras: 203, 300 ou 600 (padrão 203)"),
                                    QStringLiteral("dpi"), QStringLiteral("203"));
    parser.addOptions({pastaOpt, portaOpt, dpiOpt});
    if (!parser.parse(QCoreApplication::arguments())) return fail(parser.errorText(), 2);
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (!parser.isSet(pastaOpt)) return fail(QStringLiteral("falta --pasta"), 2);
    bool ok = false;
    const uint porta = parser.value(portaOpt).toUInt(&ok);
    if (!ok || porta > 65535)
        return fail(QStringLiteral("porta inválida: %1").arg(parser.value(portaOpt)), 2);
    const int dpi = parser.value(dpiOpt).toInt(&ok);
    if (!ok || (dpi != 203 && dpi != 300 && dpi != 600))
        return fail(QStringLiteral("resolução inválida: %1").arg(parser.value(dpiOpt)), 2);
    const QString pasta = QDir(parser.value(pastaOpt)).absolutePath();
    if (!QDir().mkpath(pasta)) return fail(QStringLiteral("não foi possível criar a pasta %1").arg(pasta), 1);

    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost, static_cast<quint16>(porta)))
        return fail(QStringLiteral("não foi possível escutar em 127.0.0.1:%1: %2")
                        .arg(porta)
                        .arg(servidor.errorString()),
                    1);
    QTextStream saida(stdout);
    saida << QStringLiteral("socket://127.0.0.1:%1").arg(servidor.serverPort()) << Qt::endl;

    // The next job number follows what the folder already holds.
    int numero = 0;
    for (const QString& nome : QDir(pasta).entryList({QStringLiteral("job-*.prn")}, QDir::Files))
        numero = std::max(numero, nome.mid(4, nome.size() - 8).toInt());

    QObject::connect(&servidor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* conexao = servidor.nextPendingConnection()) {
            auto bytes = std::make_shared<QByteArray>();
            QObject::connect(conexao, &QTcpSocket::readyRead, conexao, [conexao, bytes] {
                bytes->append(conexao->readAll());
                if (consultaStatus(*bytes)) conexao->write(kStatusPronta);
            });
            QObject::connect(conexao, &QTcpSocket::disconnected, conexao, [&, conexao, bytes] {
                bytes->append(conexao->readAll());
                conexao->deleteLater();
                if (bytes->isEmpty() || consultaStatus(*bytes)) return;
                const QString base = pasta + QStringLiteral("/job-%1").arg(++numero, 4, 10, QLatin1Char('0'));
                QFile arquivo(base + QStringLiteral(".prn"));
                if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(*bytes) != bytes->size()) {
                    fail(QStringLiteral("não foi possível gravar %1").arg(arquivo.fileName()), 1);
                    return;
                }
                arquivo.close();
                QString linha = arquivo.fileName();
                const QImage figura = bytes->contains("^XA")
                                          ? platform::print::renderZplBytes(*bytes, dpi).image
                                          : figuraTexto(*bytes);
                if (figura.save(base + QStringLiteral(".png"), "PNG"))
                    linha += QStringLiteral(" (figura: %1.png)").arg(base);
                saida << linha << Qt::endl;
            });
        }
    });
    return app.exec();
}
