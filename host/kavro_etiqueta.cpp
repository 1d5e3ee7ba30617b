// kavro-etiqueta: draws a ZPL label as the label printer would print it, into a PNG file, so that
// a layout can be checked without a screen and without paper.
//
//   kavro-etiqueta --zpl ARQUIVO [--dpi 203|300|600] --out ARQUIVO.png
//   kavro-etiqueta --database CONEXAO --layout CHAVE [--dpi 203|300|600] --out ARQUIVO.png
//
// The second form draws the template of a label layout of the database (the layout table's ZPL of
// the resolution asked for), with its placeholders ("<<NOME>>") as they stand: the layout's
// geometry, fonts and codes. CONEXAO is a libpq connection string ("host=... dbname=... user=...").
//
// The picture has one pixel per printer dot. Commands the drawing does not know, and what it draws
// only approximately, are written to the standard error, one per line; the exit code is then still
// 0. A wrong command line or a file that cannot be read or written gives one line on the standard
// error and a non-zero exit code (2 for the command line, 1 for the files and the database).
#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTextStream>

#include "platform/db/connection_params.h"
#include "platform/db/database.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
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
    const QCommandLineOption databaseOpt(
        QStringLiteral("database"),
        QStringLiteral("banco de dados dos layouts (texto de conexão libpq: host=... dbname=... user=...)"),
        QStringLiteral("conexao"));
    const QCommandLineOption layoutOpt(QStringLiteral("layout"),
                                       QStringLiteral("chave do layout de etiqueta (ID_LAYOUT_EXP)"),
                                       QStringLiteral("chave"));
    parser.addOptions({helpOpt, zplOpt, dpiOpt, outOpt, databaseOpt, layoutOpt});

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
    const bool doBanco = parser.isSet(databaseOpt) || parser.isSet(layoutOpt);
    if (doBanco && parser.isSet(zplOpt))
        return fail(QStringLiteral("informe --zpl ou --database com --layout, não ambos"), 2);
    if (doBanco && (parser.value(databaseOpt).isEmpty() || parser.value(layoutOpt).isEmpty()))
        return fail(QStringLiteral("--database e --layout vão juntos"), 2);
    if (!doBanco && (!parser.isSet(zplOpt) || parser.value(zplOpt).isEmpty()))
        return fail(QStringLiteral("informe o arquivo ZPL com --zpl"), 2);
    if (!parser.isSet(outOpt) || parser.value(outOpt).isEmpty())
        return fail(QStringLiteral("informe o arquivo PNG a gravar com --out"), 2);
    const QString dpiText = parser.value(dpiOpt);
    if (dpiText != QLatin1String("203") && dpiText != QLatin1String("300") && dpiText != QLatin1String("600"))
        return fail(QStringLiteral("--dpi deve ser 203, 300 ou 600 (veio \"%1\")").arg(dpiText), 2);

    QByteArray zpl;
    QString zplPath = parser.value(zplOpt);
    if (doBanco) {
        bool chaveOk = false;
        const double chave = parser.value(layoutOpt).toDouble(&chaveOk);
        if (!chaveOk)
            return fail(
                QStringLiteral("--layout deve ser um número (veio \"%1\")").arg(parser.value(layoutOpt)), 2);
        zplPath = QStringLiteral("o layout %1").arg(parser.value(layoutOpt));
        try {
            platform::Database banco;
            banco.setDatabaseName(QStringLiteral("kavro_etiqueta"));
            banco.setConnectionParams(platform::ConnectionParams::fromParams(
                QStringLiteral("QPSQL"), {QStringLiteral("SERVER NAME=") + parser.value(databaseOpt)}));
            banco.open();
            platform::Query q(QStringLiteral("kavro_etiqueta"));
            q.loadSql(QStringLiteral("label_engine/layout_modelo"));
            q.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setAsFloat(chave);
            q.open();
            if (q.isEmpty())
                return fail(QStringLiteral("o layout de etiqueta %1 não existe (ou não é um layout ZPL)")
                                .arg(parser.value(layoutOpt)),
                            1);
            const QString coluna = dpiText == QLatin1String("203")
                                       ? QStringLiteral("LAYOUT_ETIQUETA")
                                       : QStringLiteral("LAYOUT_ETIQUETA_%1dpi").arg(dpiText);
            zpl = q.fieldByName(coluna).asString().toUtf8();
            if (zpl.trimmed().isEmpty())
                return fail(QStringLiteral("o layout de etiqueta %1 não tem código ZPL para %2 dpi")
                                .arg(parser.value(layoutOpt), dpiText),
                            1);
        } catch (const platform::Error& e) {
            return fail(QStringLiteral("banco de dados: ") + e.message().simplified(), 1);
        }
    } else {
        QFile file(zplPath);
        if (!file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("não foi possível ler %1: %2").arg(zplPath, file.errorString()), 1);
        zpl = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(QStringLiteral("não foi possível ler %1: %2").arg(zplPath, file.errorString()), 1);
        file.close();
    }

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
