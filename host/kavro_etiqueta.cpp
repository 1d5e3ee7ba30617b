// kavro-etiqueta: draws a ZPL label as the label printer would print it, into a PNG file, so that
// a layout can be checked without a screen and without paper.
//
//   kavro-etiqueta --zpl ARQUIVO [--dpi 203|300|600] --out ARQUIVO.png
//
// The picture has one pixel per printer dot. Commands the drawing does not know, and what it draws
// only approximately, are written to the standard error, one per line; the exit code is then still
// 0. A wrong command line or a file that cannot be read or written gives one line on the standard
// error and a non-zero exit code (2 for the command line, 1 for the files).
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTextStream>

#include "platform/print/zpl_renderer.h"

namespace {

const QString kProgram = QStringLiteral("kavro-etiqueta");

// Qt's own warnings (a missing runtime folder, font cache notes) mean nothing to the person checking
// a layout: only this program's lines go to the standard error.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg) QTextStream(stderr) << message << Qt::endl;
}

int fail(const QString& message, int code) {
    QTextStream(stderr) << kProgram << QStringLiteral(": ") << message << Qt::endl;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // The picture needs fonts, not a screen: the offscreen platform unless one was asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietQt);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(kProgram);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Desenha uma etiqueta ZPL como a impressora a imprimiria, num arquivo PNG."));
    const QCommandLineOption helpOpt({QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("mostra esta ajuda"));
    const QCommandLineOption zplOpt(QStringLiteral("zpl"),
                                    QStringLiteral("arquivo com o código ZPL da etiqueta"),
                                    QStringLiteral("arquivo"));
    const QCommandLineOption dpiOpt(QStringLiteral("dpi"),
                                    QStringLiteral("resolução da impressora: 203, 300 ou 600 (padrão 203)"),
                                    QStringLiteral("dpi"), QStringLiteral("203"));
    const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("arquivo PNG a gravar"),
                                    QStringLiteral("arquivo.png"));
    parser.addOptions({helpOpt, zplOpt, dpiOpt, outOpt});

    if (!parser.parse(QCoreApplication::arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) return fail(QStringLiteral("opção desconhecida: %1").arg(unknown.first()), 2);
        return fail(QStringLiteral("linha de comando inválida (falta o valor de uma opção?)"), 2);
    }
    if (parser.isSet(helpOpt)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("argumento sem opção: %1").arg(parser.positionalArguments().first()), 2);
    if (!parser.isSet(zplOpt) || parser.value(zplOpt).isEmpty())
        return fail(QStringLiteral("informe o arquivo ZPL com --zpl"), 2);
    if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty())
        return fail(QStringLiteral("informe o arquivo PNG a gravar com --out"), 2);
    const QString dpiText = parser.value(dpiOpt);
    if (dpiText != QLatin1String("203") && dpiText != QLatin1String("300") && dpiText != QLatin1String("600"))
        return fail(QStringLiteral("--dpi deve ser 203, 300 ou 600 (veio \"%1\")").arg(dpiText), 2);

    const QString zplPath = parser.value(zplOpt);
    QFile file(zplPath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("não foi possível ler %1: %2").arg(zplPath, file.errorString()), 1);
    const QByteArray zpl = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("não foi possível ler %1: %2").arg(zplPath, file.errorString()), 1);
    file.close();

    const platform::print::ZplImage label = platform::print::renderZplBytes(zpl, dpiText.toInt());
    if (label.labelCount == 0 && label.fields.isEmpty())
        return fail(QStringLiteral("%1 não tem uma etiqueta ZPL (^XA ... ^XZ)").arg(zplPath), 1);

    const QString outPath = parser.value(outOpt);
    QImageWriter writer(outPath, "png");
    if (!writer.write(label.image))
        return fail(QStringLiteral("não foi possível gravar %1: %2").arg(outPath, writer.errorString()), 1);

    QTextStream err(stderr);
    for (const platform::print::ZplUnknownCommand& command : label.unknownCommands)
        err << kProgram
            << QStringLiteral(": comando não desenhado %1 (linha %2, coluna %3)")
                   .arg(command.command)
                   .arg(command.line)
                   .arg(command.column)
            << Qt::endl;
    for (const QString& note : label.notes)
        err << kProgram << QStringLiteral(": aviso: ") << note << Qt::endl;
    return 0;
}
