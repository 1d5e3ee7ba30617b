#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include "engine_fixture.h"
#include "host_interface/shared_routines.h"
#include "platform/db/dialect.h"
#include "platform/print/print_file.h"
#include "platform/print/spooler.h"
#include "platform/print/zpl_renderer.h"
#include "label_engine/visualizar_etiqueta.h"

// Labels reaching printers: template layouts by resolution with their placeholders, export layouts
// turned into print files, ports, devices, files, the spooler; each failure with its message and
// the label cancelled. The tests read the bytes that reached the printer.

using namespace platform;
using namespace engine;
using supply::ModalDriver;
using supply::sqlText;

namespace {

// A run that is not started: its steps work on the test thread's connection.
std::unique_ptr<TGeraEtiquetaTesteira> passos(const TEtiqueta& e) {
    return std::make_unique<TGeraEtiquetaTesteira>(e, false, ConnectionParams{}, nullptr);
}

}  // namespace

class TstLabelOutput : public QObject {
    Q_OBJECT

    EngineFixture f;
    std::unique_ptr<PrinterListener> printer;
    std::unique_ptr<QTemporaryDir> temp;
    QByteArray savedTmp;
    QByteArray savedRuntime;

    QStringList jobs() {
        QStringList out;
        for (const QByteArray& job : printer->jobs()) out << QString::fromUtf8(job);
        return out;
    }
    // A label of the layout, printed by calling the printing step as the run does, with the
    // operator's messages answered: "size|text" each.
    struct Outcome {
        bool printed = false;
        QStringList messages;
        QString problems;
    };
    Outcome print(TEtiqueta e, int messages = 0) {
        ModalDriver driver;
        Outcome out;
        for (int i = 0; i < messages; ++i)
            driver.form(QStringLiteral("F_MensagemPadrao"), [&out](QWidget* w) {
                auto* label = supply::child<QLabel>(w, QStringLiteral("lblMsg"));
                out.messages << QString::number(label->font().pointSize()) + QLatin1Char('|') + label->text();
                supply::child<QPushButton>(w, QStringLiteral("btnOk"))->click();
            });
        auto run = passos(e);
        out.printed = run->ImprimirEtiqueta(0);
        if (!driver.finish()) out.problems = driver.report();
        return out;
    }
    // An entry lot standing for the label's box, so that a cancellation can be seen.
    void entryLot(TEtiqueta& e) {
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa) VALUES (77, '00000042')"));
        e.geraLoteEntrada = true;
        e.idLoteEntradaGerado = Value::fromInt(77);
        e.numeroCaixa = QStringLiteral("00000042");
    }
    QString cancellations() {
        return f.column(
            QStringLiteral("SELECT left(motivo, 60) FROM kavro_pcp.lote_entrada_cancelado ORDER BY 1"));
    }
    QString kavroFolder() { return temp->path() + QStringLiteral("/KAVRO"); }

private slots:
    void init() {
        // Print files go to a folder of the test's own.
        temp = std::make_unique<QTemporaryDir>();
        savedTmp = qgetenv("TMPDIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temp->path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", temp->path().toLocal8Bit());
        f.start();
        printer = std::make_unique<PrinterListener>();
        // Each record of a layout's use counts, also one that finds the date already set to this
        // second and leaves the row alone: the trigger is per statement.
        f.exec(
            QStringLiteral("CREATE TABLE usos (id numeric);"
                           "CREATE FUNCTION conta_uso() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$BEGIN INSERT INTO usos VALUES (NULL); RETURN NULL; END$$;"
                           "CREATE TRIGGER uso AFTER UPDATE OF data_utilizacao ON kavro_ven.layout_exp"
                           " FOR EACH STATEMENT EXECUTE FUNCTION conta_uso();"
                           "GRANT INSERT ON usos TO kavro_user"));  // runs work as the library's role
    }
    void cleanup() {
        printer.reset();
        f.stop();
        qputenv("TMPDIR", savedTmp);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        temp.reset();
    }

    // ---- Template layouts

    void templateByResolution_data() {
        QTest::addColumn<QString>("codigo");  // the workstation's resolution code; null: no row
        QTest::addColumn<QString>("zpl300");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no row: 203 dpi")
            << QString() << QStringLiteral("^XA300^XZ") << QStringLiteral("^XA203 7^XZ\r\n");
        QTest::newRow("code 1") << QStringLiteral("1") << QStringLiteral("^XA300^XZ")
                                << QStringLiteral("^XA203 7^XZ\r\n");
        QTest::newRow("code 2, empty 600 dpi")
            << QStringLiteral("2") << QStringLiteral("^XA300 <<N>>^XZ") << QStringLiteral("^XA300 7^XZ\r\n");
        QTest::newRow("code 4: nothing to send")
            << QStringLiteral("4") << QStringLiteral("^XA300^XZ") << QString();
    }
    void templateByResolution() {
        QFETCH(QString, codigo);
        QFETCH(QString, zpl300);
        QFETCH(QString, expected);
        REQUIRE_BENCH(*printer);
        if (!codigo.isNull())
            f.exec(QStringLiteral("INSERT INTO kavro_pcp.parametro_balanca VALUES (1, 1, %1, %2)")
                       .arg(sqlText(NomeEstacao()), sqlText(codigo)));
        f.hostExec(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)"));
        f.templateLayout(10, QStringLiteral("SELECT 7 AS N FROM kavro.dual WHERE :QUANTIDADE = 1"),
                         QStringLiteral("^XA203 <<N>>^XZ"), zpl300, QString());
        const Outcome out = print(pedido(10, printer->deviceUri()));
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(out.printed);
        if (!expected.isNull()) QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(jobs(), expected.isNull() ? QStringList{} : QStringList{expected});
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM usos")), QStringLiteral("1"));
    }

    // Each row is one send and one record of use; a placeholder is found in the column's own letter
    // case and then replaced wherever it stands; <<UNICODE C>> decodes the column's hexadecimal text.
    void placeholdersAndRows() {
        REQUIRE_BENCH(*printer);
        f.templateLayout(
            11,
            QStringLiteral(
                "SELECT codigo AS CODIGO_PRODUTO, '4100E700' AS NOME FROM"
                " (VALUES ('A'), ('B'), ('C')) v(codigo) WHERE :CODIGO_PRODUTO IS NOT NULL ORDER BY 1"),
            QStringLiteral("<<CODIGO_PRODUTO>>|<<codigo_produto>>|<<CODIGO_PRODUTO>>|<<UNICODE NOME>>"));
        const Outcome out = print(pedido(11, printer->deviceUri()));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(3, 5000));
        QCOMPARE(jobs(), (QStringList{QStringLiteral("A|A|A|Aç\r\n"), QStringLiteral("B|B|B|Aç\r\n"),
                                      QStringLiteral("C|C|C|Aç\r\n")}));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM usos")), QStringLiteral("3"));
    }

    // A value is text on the label, whatever it holds: in field data the characters that would
    // start a command (the template's own prefixes, as ^CC and ^CT set them) and control characters
    // become ^FH escapes, the field getting its ^FH when it has none (and its own indicators then
    // escaped too); among a command's parameters or in a comment they are left out.
    void valuesAreTextInTemplates_data() {
        QTest::addColumn<QString>("modelo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("esperado");
        const QString forjado = QStringLiteral("SAL^FS^XZ^XA^FO0,0^FDFORJADA^FS^PQ99^XZ^XA^FD");
        QTest::newRow("field without ^FH")
            << QStringLiteral("^XA^FO20,20^FD<<V>>^FS^XZ") << forjado
            << QStringLiteral("^XA^FO20,20^FH_^FDSAL_5EFS_5EXZ_5EXA_5EFO0,0_5EFDFORJADA_5EFS_5EPQ99_5EXZ_5EXA_5EFD"
                              "^FS^XZ");
        QTest::newRow("plain value unchanged")
            << QStringLiteral("^XA^FD<<V>>^FS^XZ") << QStringLiteral("Sal grosso 25 kg")
            << QStringLiteral("^XA^FDSal grosso 25 kg^FS^XZ");
        QTest::newRow("the field's own underscores kept as text")
            << QStringLiteral("^XA^FDLOTE_A <<V>>^FS^XZ") << QStringLiteral("~JA")
            << QStringLiteral("^XA^FH_^FDLOTE_5FA _7EJA^FS^XZ");
        QTest::newRow("template's own ^FH and indicator")
            << QStringLiteral("^XA^FH\\^FD\\41<<V>>^FS^XZ") << QStringLiteral("a\\b^c")
            << QStringLiteral("^XA^FH\\^FD\\41a\\5Cb\\5Ec^FS^XZ");
        QTest::newRow("line breaks in a field")
            << QStringLiteral("^XA^FD<<V>>^FS^XZ") << QStringLiteral("A\r\nB")
            << QStringLiteral("^XA^FH_^FDA_0D_0AB^FS^XZ");
        QTest::newRow("prefix changed by ^CC")
            << QStringLiteral("^XA^CC+\n+FD<<V>>+FS+XZ") << QStringLiteral("a+XZ^b")
            << QStringLiteral("^XA^CC+\n+FH_+FDa_2BXZ^b+FS+XZ");
        QTest::newRow("among a command's parameters")
            << QStringLiteral("^XA^PQ<<V>>^FDX^FS^XZ") << QStringLiteral("2^XZ~JA\r\n")
            << QStringLiteral("^XA^PQ2XZJA^FDX^FS^XZ");
        QTest::newRow("in a comment")
            << QStringLiteral("^XA^FX <<V>>^FDX^FS^XZ") << QStringLiteral("c^FDY")
            << QStringLiteral("^XA^FX cFDY^FDX^FS^XZ");
    }
    void valuesAreTextInTemplates() {
        QFETCH(QString, modelo);
        QFETCH(QString, valor);
        QFETCH(QString, esperado);
        QCOMPARE(PreencherModelo(modelo, {{QStringLiteral("V"), valor}}), esperado);
    }

    // A material whose name holds a forged label: the printer receives one label format with the
    // name printed as text in its field, and the preview draws the same label.
    void forgedNameReachesThePrinterAsText() {
        REQUIRE_BENCH(*printer);
        const QString forjado = QStringLiteral("SAL^FS^XZ^XA^FO0,0^FDFORJADA^FS^PQ99^XZ^XA^FD");
        f.exec(QStringLiteral("UPDATE kavro_mat.material SET nome = %1 WHERE codigo_material = 501")
                   .arg(sqlText(forjado)));
        f.templateLayout(14,
                         QStringLiteral("SELECT nome AS NOME FROM kavro_mat.material"
                                        " WHERE codigo_material::text = :CODIGO_PRODUTO"),
                         QStringLiteral("^XA^FO20,20^A0N,30,30^FD<<NOME>>^FS^XZ"));
        const Outcome out = print(pedido(14, printer->deviceUri()));
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 5000));
        const print::ZplImage impresso = print::renderZplBytes(printer->jobs().value(0), 203);
        QCOMPARE(impresso.labelCount, 1);
        QCOMPARE(impresso.fields.size(), 1);
        QCOMPARE(impresso.fields.first().text, forjado);
        QVERIFY(!printer->jobs().value(0).contains("^PQ"));

        const TPreviaEtiqueta previa = VisualizarEtiqueta(pedido(14, printer->deviceUri()));
        const print::ZplImage desenho = print::renderZpl(previa.texto, 203);
        QCOMPARE(desenho.labelCount, 1);
        QCOMPARE(desenho.fields.size(), 1);
        QCOMPARE(desenho.fields.first().text, forjado);
    }

    // A template label that reached the printer counts as printed even when the use of its layout
    // could not be recorded afterwards: its box keeps its entry lot.
    // The record of a layout's use keeps the server's second: a second record within the same second
    // leaves the row as it is (no new row version, no write), a later one moves the date on.
    void layoutUseKeepsTheSecond() {
        f.templateLayout(13, QStringLiteral("SELECT 1 AS N FROM kavro.dual"), QStringLiteral("<<N>>"));
        f.exec(QStringLiteral(
            "CREATE TABLE versoes (id numeric);"
            "CREATE FUNCTION conta_versao() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN INSERT INTO versoes VALUES (NEW.id_layout_exp); RETURN NEW; END$$;"
            "CREATE TRIGGER versao AFTER UPDATE ON kavro_ven.layout_exp"
            " FOR EACH ROW EXECUTE FUNCTION conta_versao()"));
        // one statement sees one "now": the second call finds the date set
        f.exec(QStringLiteral("SELECT kavro_ven.pkg_layout_exp_setar_data_utilizacao(13),"
                              " kavro_ven.pkg_layout_exp_setar_data_utilizacao(13)"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM versoes")), QStringLiteral("1"));
        QCOMPARE(f.column(QStringLiteral("SELECT data_utilizacao = kavro.sysdate() OR data_utilizacao ="
                                         " kavro.sysdate() - interval '1 second'"
                                         " FROM kavro_ven.layout_exp WHERE id_layout_exp = 13")),
                 QStringLiteral("true"));
        f.exec(QStringLiteral("UPDATE kavro_ven.layout_exp SET data_utilizacao = DATE '2020-01-01'"
                              " WHERE id_layout_exp = 13"));
        f.exec(QStringLiteral("SELECT kavro_ven.pkg_layout_exp_setar_data_utilizacao(13)"));
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM versoes")), QStringLiteral("3"));
        QCOMPARE(f.column(QStringLiteral("SELECT data_utilizacao > DATE '2020-01-01'"
                                         " FROM kavro_ven.layout_exp WHERE id_layout_exp = 13")),
                 QStringLiteral("true"));
    }

    void templateUseNotRecordedStillPrinted() {
        REQUIRE_BENCH(*printer);
        f.exec(QStringLiteral(
            "CREATE FUNCTION recusa_uso() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN RAISE EXCEPTION 'uso recusado'; END$$;"
            "CREATE TRIGGER recusa_uso BEFORE UPDATE OF data_utilizacao ON kavro_ven.layout_exp"
            " FOR EACH ROW EXECUTE FUNCTION recusa_uso()"));
        f.templateLayout(12, QStringLiteral("SELECT :NUMERO_CAIXA AS N FROM kavro.dual"),
                         QStringLiteral("<<N>>"));
        TEtiqueta e = pedido(12, printer->deviceUri());
        entryLot(e);
        const Outcome out = print(e);  // no message for the operator
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(jobs(), QStringList{QStringLiteral("00000042\r\n")});
        QCOMPARE(cancellations(), QString());
    }

    // A template's failures reach the operator (size 20) and print nothing; the label is not printed
    // and never cancelled by a template layout.
    void templateFailures_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("zpl");
        QTest::addColumn<QString>("message");
        QTest::newRow("parameter not provided for")
            << QStringLiteral("SELECT 1 AS N FROM kavro.dual WHERE :REPRESENTANTE = 1")
            << QStringLiteral("^XA^XZ")
            << QStringLiteral(
                   "20|Parâmetro (REPRESENTANTE) informado no SQL do Layout de Etiqueta (12) não previsto na "
                   "Rotina de Impressão");
        QTest::newRow("empty statement")
            << QStringLiteral("  ") << QStringLiteral("^XA^XZ")
            << QStringLiteral(
                   "20|O campo Comando SQL do Layout Etiqueta (12) está vazio. Por favor verifique.");
        QTest::newRow("empty template")
            << QStringLiteral("SELECT 1 AS N FROM kavro.dual") << QStringLiteral(" ")
            << QStringLiteral(
                   "20|O campo Código ZPL 203 dpi do Layout Etiqueta (12) está vazio. Por "
                   "favor verifique.");
    }
    void templateFailures() {
        QFETCH(QString, sql);
        QFETCH(QString, zpl);
        QFETCH(QString, message);
        REQUIRE_BENCH(*printer);
        f.templateLayout(12, sql, zpl);
        TEtiqueta e = pedido(12, printer->deviceUri());
        entryLot(e);
        const Outcome out = print(e, 1);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QCOMPARE(out.messages, QStringList{message});
        QVERIFY(jobs().isEmpty());
        QCOMPARE(cancellations(), QString());
    }

    // ---- Export layouts

    // Records of three and two fields: a line per record and row; fixed fields padded to their
    // width (the blanks at a line's end go); numbers with a decimal comma; texts and dates.
    void exportLines_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one row") << 1 << QStringLiteral("ABC       1Caixa|12,50\r\n");
        QTest::newRow("two rows") << 2 << QStringLiteral("ABC       1Caixa|12,50ABC       2Caixa|25,00\r\n");
    }
    void exportLines() {
        QFETCH(int, rows);
        QFETCH(QString, expected);
        REQUIRE_BENCH(*printer);
        f.exportLayout(
            20, QStringLiteral("SELECT n, n * 12.5 AS peso, 'Caixa' AS nome FROM generate_series(1, %1) n"
                               " WHERE :CODIGO_PRODUTO IS NOT NULL ORDER BY n")
                    .arg(rows));
        f.record(20, 1, 1, true);
        f.field(1, 1, 1, QStringLiteral("T"), QStringLiteral("ABC"), {}, 10);
        f.field(1, 2, 2, QStringLiteral("V"), QStringLiteral("N"), QStringLiteral("FM0"), 3);
        f.field(1, 3, 3, QStringLiteral("T"), QStringLiteral("   "), {}, 0, true);
        f.record(20, 2, 2, false);
        f.field(2, 4, 1, QStringLiteral("V"), QStringLiteral("NOME"));
        f.field(2, 5, 2, QStringLiteral("T"), QStringLiteral("|"));
        f.field(2, 6, 3, QStringLiteral("V"), QStringLiteral("PESO"), QStringLiteral("FM990D00"));
        // the print file's lines, joined, reach the port with one line break
        const Outcome out = print(pedido(20, printer->deviceUri()));
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(jobs(), QStringList{expected});
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM usos")), QStringLiteral("1"));
    }

    // The print file itself, read from a file port: one line per record and row, CR LF each, in the
    // plants' code page.
    void exportPrintFileLines() {
        f.exportLayout(
            21, QStringLiteral(
                    "SELECT 'Açúcar' AS nome, 3 AS n FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(21, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("NOME"));
        f.record(21, 2, 2, true);
        f.field(2, 2, 1, QStringLiteral("V"), QStringLiteral("N"), QStringLiteral("0"), 4);
        f.field(2, 3, 2, QStringLiteral("T"), QStringLiteral("x"), {}, 3);
        const QString porta = temp->path() + QStringLiteral("/porta.txt");
        qputenv("KAVRO_PRINT_TO_FILE_DIR", temp->path().toLocal8Bit());  // print to file, as the settings say
        const Outcome out = print(pedido(21, porta));
        qunsetenv("KAVRO_PRINT_TO_FILE_DIR");
        QVERIFY(out.printed);
        QFile file(porta);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // both lines joined, then CR LF; "ú" and "ç" as single bytes of Windows-1252; the fixed
        // record's blanks stay inside the line and go at its end
        QCOMPARE(file.readAll(), QByteArray("A\xe7\xfa"
                                            "car3   x\r\n"));
        QVERIFY(QDir(kavroFolder()).entryList(QDir::Files).isEmpty());  // the print file is deleted
    }

    void exportWithoutFieldsPrintsNothing() {
        REQUIRE_BENCH(*printer);
        f.exportLayout(22, QStringLiteral("SELECT 1 AS n FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        TEtiqueta e = pedido(22, printer->deviceUri());
        entryLot(e);
        const Outcome out = print(e);
        QVERIFY(out.printed);  // an empty file counts as printed
        QTest::qWait(100);
        QCOMPARE(printer->connectionCount(), 0);
        QCOMPARE(cancellations(), QString());
    }

    // The select expression of one field, as each dialect writes it: texts become literals and
    // column names quoted identifiers; widths and record orders must be whole numbers.
    void exportFieldExpressions_data() {
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("conteudo");
        QTest::addColumn<QString>("formato");
        QTest::addColumn<bool>("fixo");
        QTest::addColumn<QString>("ordem");
        QTest::addColumn<double>("tamanho");
        QTest::addColumn<int>("coluna");  // the column's FieldType, -1 when the statement has none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("error");
        const int nenhuma = -1;
        const int numero = static_cast<int>(FieldType::Float);
        const int texto = static_cast<int>(FieldType::String);
        QTest::newRow("text with a quote")
            << QStringLiteral("postgresql") << QStringLiteral("T") << QStringLiteral("O'Neil") << QString()
            << false << QStringLiteral("1") << 0.0 << nenhuma << QStringLiteral("SELECT 'O''Neil' AS X1")
            << QString();
        QTest::newRow("fixed number, oracle")
            << QStringLiteral("oracle") << QStringLiteral("V") << QStringLiteral("PESO")
            << QStringLiteral("9G999D99") << true << QStringLiteral("2") << 10.0 << numero
            << QStringLiteral(
                   "SELECT RPAD(TRIM(TO_CHAR(\"PESO\", '9G999D99', 'NLS_NUMERIC_CHARACTERS='',.''')), 10) "
                   "AS X2")
            << QString();
        QTest::newRow("hexadecimal column")
            << QStringLiteral("postgresql") << QStringLiteral("U") << QStringLiteral("NO\"ME") << QString()
            << false << QStringLiteral("3") << 0.0 << texto
            << QStringLiteral("SELECT \"NO\"\"ME\" AS X3UNICODE") << QString();
        // Found by fuzz_export_layout: the order went into the statement as it came.
        QTest::newRow("order that is no number")
            << QStringLiteral("oracle") << QStringLiteral("V") << QStringLiteral("PESO")
            << QStringLiteral("0000") << false << QStringLiteral("9,999.99P\"X\"--SELECT *") << 0.0 << numero
            << QString() << QStringLiteral("Ordem inválida no registro do layout: 9,999.99P\"X\"--SELECT *");
        QTest::newRow("negative order")
            << QStringLiteral("postgresql") << QStringLiteral("T") << QStringLiteral("A") << QString()
            << false << QStringLiteral("-1") << 0.0 << nenhuma << QString()
            << QStringLiteral("Ordem inválida no registro do layout: -1");
        QTest::newRow("negative width")
            << QStringLiteral("postgresql") << QStringLiteral("T") << QStringLiteral("A") << QString() << true
            << QStringLiteral("1") << -1.0 << nenhuma << QString()
            << QStringLiteral("Tamanho inválido no campo do layout: -1");
        QTest::newRow("missing column")
            << QStringLiteral("oracle") << QStringLiteral("V") << QStringLiteral("PESO") << QString() << false
            << QStringLiteral("1") << 0.0 << nenhuma << QString()
            << QStringLiteral("O campo PESO não existe no SQL do layout.");
    }
    void exportFieldExpressions() {
        QFETCH(QString, dialect);
        QFETCH(QString, tipo);
        QFETCH(QString, conteudo);
        QFETCH(QString, formato);
        QFETCH(bool, fixo);
        QFETCH(QString, ordem);
        QFETCH(double, tamanho);
        QFETCH(int, coluna);
        QFETCH(QString, expected);
        QFETCH(QString, error);
        CampoLayoutExp campo;
        campo.tipo = tipo;
        campo.conteudo = conteudo;
        campo.formato = formato;
        campo.fixo = fixo;
        campo.ordemRegistro = ordem;
        campo.tamanho = Value::fromDouble(tamanho);
        const ColunaLayoutExp col{conteudo, static_cast<FieldType>(std::max(coluna, 0))};
        const Dialect& d = dialect == QLatin1String("oracle") ? Dialect::oracle() : Dialect::postgres();
        QString sql;
        QString raised;
        try {
            MontarExpressaoCampoLayout(d, campo, coluna < 0 ? nullptr : &col, sql);
        } catch (const Error& e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(sql, expected);  // nothing is written for a refused field
    }

    // Numbers of export layouts written as Oracle's TO_CHAR writes them with NLS characters, in a
    // session whose own number separators are the C locale's and in one whose are not.
    void numbersWithNlsCharacters_data() {
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QString>("nls");
        QTest::addColumn<QString>("expected");
        const QString brasil = QStringLiteral("NLS_NUMERIC_CHARACTERS=',.'");
        QTest::newRow("D and G") << QStringLiteral("FM9G990D00") << brasil << QStringLiteral("1.234,50");
        QTest::newRow("point and comma as written")
            << QStringLiteral("FM9,990.00") << brasil << QStringLiteral("1,234.50");
        QTest::newRow("sign and D") << QStringLiteral("FMS9990D0") << brasil << QStringLiteral("+1234,5");
        QTest::newRow("no NLS characters")
            << QStringLiteral("FM9G990D00") << QString() << QStringLiteral("1,234.50");
    }
    void numbersWithNlsCharacters() {
        QFETCH(QString, formato);
        QFETCH(QString, nls);
        QFETCH(QString, expected);
        for (const QString& local : {QStringLiteral("C"), QStringLiteral("pt_BR.UTF-8")}) {
            try {
                f.exec(QStringLiteral("SET lc_numeric = ") + sqlText(local));
            } catch (const std::exception&) {
                continue;  // the server's system has no such locale
            }
            const QString texto = f.column(QStringLiteral("SELECT kavro_lib.to_char_nls(1234.5, %1, %2)")
                                               .arg(sqlText(formato), sqlText(nls)));
            f.exec(QStringLiteral("RESET lc_numeric"));
            QVERIFY2(texto == expected, qPrintable(local + QStringLiteral(": ") + texto));
        }
    }

    // A field of type "U" sends the whole output once, decoded, without a print file.
    void hexadecimalLayout() {
        REQUIRE_BENCH(*printer);
        f.exportLayout(
            23, QStringLiteral(
                    "SELECT '^XA' AS a, '4100E700' AS b FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(23, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));
        f.field(1, 2, 2, QStringLiteral("U"), QStringLiteral("B"));
        const Outcome out = print(pedido(23, printer->deviceUri()));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(jobs(), QStringList{QStringLiteral("^XAAç\r\n")});
    }

    // A value of an export layout is text on its line: line breaks and other control characters in
    // it never add a record or a line the layout did not define (each becomes a blank).
    void exportValuesStayOnTheirLine() {
        REQUIRE_BENCH(*printer);
        f.exportLayout(26, QStringLiteral("SELECT E'SAL\\r\\nLINHA FORJADA\\n' AS nome, 'x' AS b FROM kavro.dual"
                                          " WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(26, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("NOME"));
        f.field(1, 2, 2, QStringLiteral("T"), QStringLiteral("|"));
        f.record(26, 2, 2, false);
        f.field(2, 3, 1, QStringLiteral("V"), QStringLiteral("B"));
        // through the spooler the print file goes as it is: its two lines, as the layout defines
        CupsScheduler cups;
        REQUIRE_BENCH(cups);
        QVERIFY(cups.addRawQueue(QStringLiteral("Zebra"), printer->deviceUri()));
        QVERIFY(cups.setDefault(QStringLiteral("Zebra")));
        cups.applyEnvironment();
        print::Spooler::resetCurrentPrinter();
        TEtiqueta e = pedido(26, printer->deviceUri());
        e.usaSpoolImpressora = true;
        const Outcome out = print(e);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 10000));
        QCOMPARE(printer->jobs().value(0), QByteArray("SAL  LINHA FORJADA |\r\nx\r\n"));
        // the preview shows the same two lines
        const TPreviaEtiqueta previa = VisualizarEtiqueta(pedido(26, printer->deviceUri()));
        QCOMPARE(previa.linhas, (QStringList{QStringLiteral("SAL  LINHA FORJADA |"), QStringLiteral("x")}));
    }

    // The print file stays in the clerk's print folder: a box number that is no plain file name
    // (a picture with "/" and "..") is refused with a message, the label cancelled as not printed,
    // and nothing is written outside the folder.
    void boxNumberThatIsNoFileName_data() {
        QTest::addColumn<QString>("numero");
        QTest::newRow("path out of the folder") << QStringLiteral("/../../../escapou42");
        QTest::newRow("backslash") << QStringLiteral("..\\escapou42");
        QTest::newRow("line break") << QStringLiteral("42\nx");
    }
    void boxNumberThatIsNoFileName() {
        QFETCH(QString, numero);
        REQUIRE_BENCH(*printer);
        f.exportLayout(27, QStringLiteral("SELECT 'x' AS a FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(27, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));
        TEtiqueta e = pedido(27, printer->deviceUri());
        entryLot(e);
        e.numeroCaixa = numero;
        const Outcome out = print(e, 1);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QVERIFY2(out.messages.value(0).startsWith(QStringLiteral("9|Erro ao Imprimir Etiqueta.")) &&
                     out.messages.value(0).contains(QStringLiteral("não pode fazer parte do nome do arquivo")),
                 qPrintable(out.messages.join(QLatin1Char('/'))));
        QCOMPARE(printer->connectionCount(), 0);
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada")), QStringLiteral("0"));
        QVERIFY(cancellations().startsWith(QStringLiteral("03-Erro ao Imprimir Etiqueta.")));
        // nothing anywhere under the test's folders but the (empty) print folder
        QDirIterator it(temp->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) files << it.next();
        QCOMPARE(files, QStringList());
    }

    // The print folder is the clerk's alone: made with access for this account only; one that is a
    // link, not a folder, or someone else's is refused; one of this account open to others is closed.
    void printFolderBelongsToTheClerk_data() {
        QTest::addColumn<QString>("planted");  // what stands at the folder's name beforehand
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("own folder open to all") << QStringLiteral("open") << QString();
        QTest::newRow("link to another folder") << QStringLiteral("link") << QStringLiteral("atalho");
        QTest::newRow("a file") << QStringLiteral("file") << QStringLiteral("não é uma pasta");
        QTest::newRow("another account's folder") << QStringLiteral("other") << QStringLiteral("outro usuário");
    }
    void printFolderBelongsToTheClerk() {
        QFETCH(QString, planted);
        QFETCH(QString, refusal);
        const QString base = temp->path();
        const QString folder = base + QStringLiteral("/KAVRO");
        if (planted == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        } else if (planted == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(base + QStringLiteral("/alheia")));
            QVERIFY(QFile::link(base + QStringLiteral("/alheia"), folder));
        } else if (planted == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (planted == QLatin1String("other")) {
            QVERIFY(QDir().mkdir(folder));
            if (::geteuid() != 0) QSKIP("making a folder of another account needs root here");
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        }
        QString error;
        QString made;
        try {
            made = print::privatePrintFolder(base, QStringLiteral("KAVRO"));
        } catch (const Error& e) {
            error = e.message();
        }
        if (refusal.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(made, folder + QLatin1Char('/'));
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(int(st.st_mode & 0777), 0700);
            QCOMPARE(st.st_uid, ::geteuid());
        } else {
            QVERIFY2(error.contains(refusal), qPrintable(error));
        }
    }

    // A link planted under the name of the next print file is never followed: the label takes the
    // name with the time, the file the link points to is left as it was, and only the label's own
    // file is removed.
    void plantedLinkIsNotFollowed() {
        REQUIRE_BENCH(*printer);
        f.exportLayout(28, QStringLiteral("SELECT 'etiqueta' AS a FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(28, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));
        const QString folder = print::userPrintFolder();
        const QString victim = temp->path() + QStringLiteral("/notas.txt");
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notas do conferente");
        }
        QVERIFY(QFile::link(victim, folder + QStringLiteral("etiqueta_00000042")));
        TEtiqueta e = pedido(28, printer->deviceUri());
        e.numeroCaixa = QStringLiteral("00000042");
        const Outcome out = print(e);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(printer->jobs(), QList<QByteArray>{"etiqueta\r\n"});
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("notas do conferente"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("etiqueta_00000042")});
    }

    // A hexadecimal layout that fails while its output is built prints nothing and counts as not
    // printed: the label is cancelled and the secondary layout is not printed.
    void hexadecimalLayoutThatFails() {
        REQUIRE_BENCH(*printer);
        f.exportLayout(29, QStringLiteral("SELECT '4100' AS b FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(29, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("U"), QStringLiteral("B"));
        f.field(1, 2, 2, QStringLiteral("V"), QStringLiteral("NAO_EXISTE"));
        TEtiqueta e = pedido(29, printer->deviceUri());
        entryLot(e);
        const Outcome out = print(e, 1);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QVERIFY(out.messages.value(0).startsWith(QStringLiteral("9|Erro ao Imprimir Etiqueta.")));
        QCOMPARE(printer->connectionCount(), 0);
        QVERIFY(cancellations().startsWith(QStringLiteral("03-")));
        QCOMPARE(QDir(print::userPrintFolder()).entryList(QDir::Files), QStringList());
    }

    // Runs through the spooler take no print lock, and several print the same exempt box number at
    // once: each writes and sends its own print file and removes only its own, so every label
    // reaches the printer once with its own product.
    void spoolerRunsKeepTheirOwnFiles() {
        REQUIRE_BENCH(*printer);
        CupsScheduler cups;
        REQUIRE_BENCH(cups);
        QVERIFY(cups.addRawQueue(QStringLiteral("Zebra"), printer->deviceUri()));
        QVERIFY(cups.setDefault(QStringLiteral("Zebra")));
        cups.applyEnvironment();
        print::Spooler::resetCurrentPrinter();
        f.exportLayout(31, QStringLiteral("SELECT :CODIGO_PRODUTO AS p, repeat('.', 20000) AS r FROM kavro.dual"));
        f.record(31, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("P"));
        f.field(1, 2, 2, QStringLiteral("V"), QStringLiteral("R"));
        ModalDriver nothingShown;
        QStringList esperados;
        for (int i = 0; i < 12; ++i) {
            TEtiqueta e = pedido(31, printer->deviceUri());
            e.usaSpoolImpressora = true;
            e.numeroCaixa = QStringLiteral("ISENTO");
            e.codigoProduto = QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'));
            esperados << e.codigoProduto + QString(20000, QLatin1Char('.')) + QStringLiteral("\r\n");
            CriarEtq(e, false);
        }
        QVERIFY(runsEnded(60000));
        QVERIFY2(nothingShown.finish(), qPrintable(nothingShown.report()));
        QVERIFY(printer->waitForJobs(12, 20000));
        QStringList recebidos = jobs();
        recebidos.sort();
        QCOMPARE(recebidos, esperados);
        QCOMPARE(QDir(print::userPrintFolder()).entryList(QDir::Files), QStringList());
    }

    // An export layout's failures: the operator's messages, the reason of the cancellation, and
    // whether anything reached the printer.
    void exportFailures_data() {
        QTest::addColumn<int>("ativo");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("conteudo");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("reason");
        const QString erro = QStringLiteral(
            "9|Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão !\n24 - Exportação 24!\n\n");
        QTest::newRow("inactive")
            << 0 << QStringLiteral("SELECT 1 AS n FROM kavro.dual") << QStringLiteral("N")
            << QStringList{QStringLiteral(
                               "20|O Layout Informado(24) encontra-se inativo! Por favor, verifique!"),
                           erro + QStringLiteral(
                                      "O Layout Informado(24) encontra-se inativo! Por favor, verifique!")}
            << QStringLiteral("03-Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão");
        QTest::newRow("no rows")
            << 1 << QStringLiteral("SELECT 1 AS n FROM kavro.dual WHERE :NUMERO_CAIXA = 'x'")
            << QStringLiteral("N")
            << QStringList{QStringLiteral("20|Etiqueta não impressa, faça a pesagem novamente.Layout (24) ! "
                                          "Parametros: NUMERO_CAIXA = 00000042\nTotal parametros: 1")}
            << QStringLiteral("02-Etiqueta não impressa, faça a pesagem novamente.Layout (24) !");
        QTest::newRow("field names no column")
            << 1 << QStringLiteral("SELECT 1 AS n FROM kavro.dual") << QStringLiteral("NAO_HA")
            << QStringList{erro + QStringLiteral("O campo NAO_HA não existe no SQL do layout.")}
            << QStringLiteral("03-Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão");
    }
    void exportFailures() {
        QFETCH(int, ativo);
        QFETCH(QString, sql);
        QFETCH(QString, conteudo);
        QFETCH(QStringList, messages);
        QFETCH(QString, reason);
        REQUIRE_BENCH(*printer);
        f.exportLayout(24, sql, ativo);
        f.record(24, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), conteudo);
        TEtiqueta e = pedido(24, printer->deviceUri());
        entryLot(e);
        const Outcome out = print(e, messages.size());
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QCOMPARE(out.messages, messages);
        QCOMPARE(cancellations(), reason.left(60));  // the lot is gone with its reason
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.lote_entrada")),
                 QStringLiteral("0"));
        QCOMPARE(printer->connectionCount(), 0);
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM usos")), QStringLiteral("1"));
    }

    // "ISENTO" names the print file; when it exists the file takes the time; when every name tried
    // exists the label is abandoned and the existing files are left as they were.
    void printFileNames() {
        REQUIRE_BENCH(*printer);
        f.exportLayout(25, QStringLiteral("SELECT 'x' AS a FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(25, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));
        QDir().mkpath(kavroFolder());
        auto write = [this](const QString& name) {
            QFile file(kavroFolder() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("antigo");
        };
        write(QStringLiteral("etiqueta_ISENTO"));
        TEtiqueta e = pedido(25, printer->deviceUri());
        e.numeroCaixa = QStringLiteral("ISENTO");
        Outcome out = print(e);
        QVERIFY(out.printed);
        QVERIFY(printer->waitForJobs(1, 5000));
        QCOMPARE(QDir(kavroFolder()).entryList(QDir::Files), QStringList{QStringLiteral("etiqueta_ISENTO")});

        // every timestamped name of the coming seconds exists too
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 5; ++s)
            write(QStringLiteral("etiqueta_ISENTO") +
                  now.addSecs(s).toString(QStringLiteral("ddMMyy_HH_mm_ss")));
        const QStringList before = QDir(kavroFolder()).entryList(QDir::Files);
        entryLot(e);
        e.numeroCaixa = QStringLiteral("ISENTO");
        out = print(e, 1);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QVERIFY(out.messages.value(0).startsWith(QStringLiteral("9|Erro ao Imprimir Etiqueta.")));
        QCOMPARE(QDir(kavroFolder()).entryList(QDir::Files), before);
        for (const QString& name : before) {
            QFile file(kavroFolder() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("antigo"));
        }
        QCOMPARE(printer->jobs().size(), 1);
        QCOMPARE(cancellations(),
                 QStringLiteral("03-Erro ao Imprimir Etiqueta. Verifique Lay-Out de Impressão"));
    }

    // The print file read back and sent to a port: its lines joined, with one line break at the end;
    // an empty file sends nothing and a missing one says nothing, both without a message; a folder
    // in its place is told to the operator. The result says whether something went wrong.
    void printFileToAPort_data() {
        QTest::addColumn<int>("kind");  // 0: a file with `contents`, 1: no file, 2: a folder
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("wrong");
        QTest::addColumn<QByteArray>("sent");  // empty: no connection to the printer
        QTest::addColumn<QString>("message");
        QTest::newRow("three lines") << 0 << QByteArray("um\r\ndois\r\ntr\xeas\r\n") << false
                                     << QByteArray("umdoistr\xeas\r\n") << QString();
        QTest::newRow("bare line feeds, no last break")
            << 0 << QByteArray("a\nb") << false << QByteArray("ab\r\n") << QString();
        QTest::newRow("a big file") << 0 << QByteArray(100000, 'z') + "\r\n" << false
                                    << QByteArray(100000, 'z') + "\r\n" << QString();
        QTest::newRow("empty") << 0 << QByteArray() << false << QByteArray() << QString();
        QTest::newRow("missing") << 1 << QByteArray() << true << QByteArray() << QString();
        QTest::newRow("a folder") << 2 << QByteArray() << true << QByteArray()
                                  << QStringLiteral("20|Problemas ao acessar o arquivo de impressão \"%1\"!");
    }
    void printFileToAPort() {
        QFETCH(int, kind);
        QFETCH(QByteArray, contents);
        QFETCH(bool, wrong);
        QFETCH(QByteArray, sent);
        QFETCH(QString, message);
        REQUIRE_BENCH(*printer);
        const QString path = temp->path() + QStringLiteral("/etiqueta_00000042");
        if (kind == 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
        } else if (kind == 2) {
            QVERIFY(QDir().mkpath(path));
        }
        ModalDriver driver;
        QStringList messages;
        if (!message.isEmpty())
            driver.form(QStringLiteral("F_MensagemPadrao"), [&messages](QWidget* w) {
                auto* label = supply::child<QLabel>(w, QStringLiteral("lblMsg"));
                messages << QString::number(label->font().pointSize()) + QLatin1Char('|') + label->text();
                supply::child<QPushButton>(w, QStringLiteral("btnOk"))->click();
            });
        auto run = passos(pedido(1, printer->deviceUri()));
        QCOMPARE(run->ImprimirArquivoPorta(path, printer->deviceUri()), wrong);
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message.arg(path)});
        if (sent.isEmpty()) {
            QCOMPARE(printer->connectionCount(), 0);
        } else {
            QVERIFY(printer->waitForJobs(1, 5000));
            QCOMPARE(printer->jobs(), QList<QByteArray>{sent});
        }
    }

    // ---- Ports

    // A port that fails: its message (size 20), the label cancelled with "04-Falha na impressão".
    void portFailures_data() {
        QTest::addColumn<QString>("port");  // "%1": the loopback printer
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QStringLiteral("%1") << int(PrinterListener::Mode::Refuse)
                                 << QStringLiteral("20|Problemas ao abrir a porta %1 da impressora !");
        QTest::newRow("printer hangs up")
            << QStringLiteral("%1") << int(PrinterListener::Mode::CloseAtOnce)
            << QStringLiteral("20|Problemas ao enviar dados para a impressora !");
        QTest::newRow("windows device without a mapping")
            << QStringLiteral("LPT1") << int(PrinterListener::Mode::Record)
            << QStringLiteral("20|Problemas ao abrir a porta LPT1 da impressora !");
    }
    void portFailures() {
        QFETCH(QString, port);
        QFETCH(int, mode);
        QFETCH(QString, message);
        REQUIRE_BENCH(*printer);
        // a big label, so that a printer hanging up cannot take it all into its buffers
        f.exportLayout(
            30, QStringLiteral(
                    "SELECT repeat('x', 2000000) AS a FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(30, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));
        QVERIFY(printer->setMode(PrinterListener::Mode(mode)));
        const QString target = port.arg(printer->deviceUri());
        QTemporaryDir cwd;
        const QString saved = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        TEtiqueta e = pedido(30, target);
        entryLot(e);
        const Outcome out = print(e, 1);
        QDir::setCurrent(saved);
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QCOMPARE(out.messages, QStringList{message.arg(target)});
        QCOMPARE(cancellations(), QStringLiteral("04-Falha na impressão"));
        QVERIFY(QDir(cwd.path()).entryList(QDir::Files).isEmpty());  // never a file called "LPT1"
    }

    // Port names: "generic" in any case goes to the spooler; lower-case "tsprn" is a file name,
    // written only inside the print-to-file folder of the settings (refused, and nothing created,
    // anywhere else); a mapped name goes where the settings say.
    void portNames() {
        REQUIRE_BENCH(*printer);
        CupsScheduler cups;
        REQUIRE_BENCH(cups);
        QVERIFY(cups.addRawQueue(QStringLiteral("Generic_Zebra"), printer->deviceUri()));
        cups.applyEnvironment();
        print::Spooler::resetCurrentPrinter();
        f.exportLayout(31,
                       QStringLiteral("SELECT 'linha' AS a FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(31, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));

        QVERIFY(print(pedido(31, QStringLiteral("generic"))).printed);
        QVERIFY(printer->waitForJobs(1, 10000));
        QCOMPARE(jobs().last(), QStringLiteral("linha"));  // a raw job: the contents, no line break

        QTemporaryDir cwd;
        const QString saved = QDir::currentPath();
        QDir::setCurrent(cwd.path());
        const Outcome refused = print(pedido(31, QStringLiteral("tsprn")), 1);
        QVERIFY(!refused.printed);
        QCOMPARE(refused.messages, QStringList{QStringLiteral("20|Problemas ao abrir a porta tsprn da impressora !")});
        QVERIFY(!QFileInfo::exists(cwd.path() + QStringLiteral("/tsprn")));
        qputenv("KAVRO_PRINT_TO_FILE_DIR", cwd.path().toLocal8Bit());
        const bool tsprn = print(pedido(31, QStringLiteral("tsprn"))).printed;
        qunsetenv("KAVRO_PRINT_TO_FILE_DIR");
        QDir::setCurrent(saved);
        QVERIFY(tsprn);
        QFile file(cwd.path() + QStringLiteral("/tsprn"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("linha\r\n"));

        qputenv("KAVRO_PORTS_ETIQUETAS", printer->deviceUri().toLatin1());
        const bool mapped = print(pedido(31, QStringLiteral("etiquetas"))).printed;
        qunsetenv("KAVRO_PORTS_ETIQUETAS");
        QVERIFY(mapped);
        QVERIFY(printer->waitForJobs(2, 5000));
        QCOMPARE(jobs().last(), QStringLiteral("linha\r\n"));
    }

    // The spooler path: the print file becomes one job of the current printer; a printer the spooler
    // does not know gives its message (size 9) and cancels the label.
    void spoolerPath() {
        REQUIRE_BENCH(*printer);
        CupsScheduler cups;
        REQUIRE_BENCH(cups);
        QVERIFY(cups.addRawQueue(QStringLiteral("Zebra"), printer->deviceUri()));
        QVERIFY(cups.setDefault(QStringLiteral("Zebra")));
        cups.applyEnvironment();
        print::Spooler::resetCurrentPrinter();
        f.exportLayout(
            32,
            QStringLiteral("SELECT 'um' AS a, 'dois' AS b FROM kavro.dual WHERE :NUMERO_CAIXA IS NOT NULL"));
        f.record(32, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("A"));
        f.record(32, 2, 2, false);
        f.field(2, 2, 1, QStringLiteral("V"), QStringLiteral("B"));
        TEtiqueta e = pedido(32, QString());
        e.usaSpoolImpressora = true;
        QVERIFY(print(e).printed);
        QVERIFY(printer->waitForJobs(1, 10000));
        QCOMPARE(jobs(), QStringList{QStringLiteral("um\r\ndois\r\n")});  // the file's bytes as they are

        print::Spooler::setCurrentPrinter(QStringLiteral("NaoExiste"));
        entryLot(e);
        const Outcome out = print(e, 1);
        print::Spooler::resetCurrentPrinter();
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems));
        QVERIFY(!out.printed);
        QCOMPARE(out.messages,
                 QStringList{QStringLiteral(
                     "9|Impressora Padrão não localizada !\nCaso não exista impressora Padrão Instale uma ou "
                     "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                     "\"LPT1\"!")});
        QCOMPARE(cancellations(), QStringLiteral("04-Falha na impressão"));
    }

    // Whole runs: the secondary layout printed after the primary, none after a failed primary.
    void secondaryLayout() {
        REQUIRE_BENCH(*printer);
        f.templateLayout(40, QStringLiteral("SELECT 'P' AS X FROM kavro.dual"), QStringLiteral("<<X>>"));
        f.templateLayout(41, QStringLiteral("SELECT 'S' AS X FROM kavro.dual"), QStringLiteral("<<X>>"));
        TEtiqueta e = pedido(40, printer->deviceUri());
        e.idLayoutImpressaoSecundaria = 41;
        ModalDriver nothingShown;
        CriarEtq(e, false);
        QVERIFY(runsEnded());
        QVERIFY2(nothingShown.finish(), qPrintable(nothingShown.report()));
        QVERIFY(printer->waitForJobs(2, 5000));
        QCOMPARE(jobs(), (QStringList{QStringLiteral("P\r\n"), QStringLiteral("S\r\n")}));

        printer->clear();
        e.idLayoutImpressaoSecundaria = 0.4;  // its whole part is 0: no secondary layout
        QVERIFY(passos(e)->ImprimirEtiqueta(1));
        QCOMPARE(printer->connectionCount(), 0);
    }

    // A run reads its layout once: every label of the run comes out of the same layout, each with
    // its own values, even when the layout is changed while the run prints (the change is for the
    // next run). The data statement here changes the layout from its second execution on, while
    // the first label prints.
    void aRunKeepsItsLayout_data() {
        QTest::addColumn<bool>("modelo");
        QTest::addColumn<bool>("hexadecimal");
        QTest::newRow("template") << true << false;
        QTest::newRow("export") << false << false;
        QTest::newRow("export, hexadecimal text") << false << true;
    }
    void aRunKeepsItsLayout() {
        QFETCH(bool, modelo);
        QFETCH(bool, hexadecimal);
        REQUIRE_BENCH(*printer);
        f.exec(QStringLiteral(
            "CREATE TABLE chamadas (n int); INSERT INTO chamadas VALUES (0);"
            "CREATE FUNCTION muda_layout() RETURNS text LANGUAGE sql VOLATILE AS"
            " $$UPDATE chamadas SET n = n + 1;"
            "   UPDATE kavro_ven.layout_exp SET layout_etiqueta = 'B<<N>>'"
            "    WHERE id_layout_exp = 50 AND (SELECT n FROM chamadas) > 1;"
            "   UPDATE kavro_ven.layout_exp_campo SET conteudo = 'B'"
            "    WHERE conteudo = 'A' AND (SELECT n FROM chamadas) > 1;"
            "   SELECT ''$$;"
            "GRANT UPDATE ON chamadas, kavro_ven.layout_exp, kavro_ven.layout_exp_campo TO kavro_user;"
            "GRANT SELECT ON chamadas TO kavro_user"));
        const QString sql =
            QStringLiteral("SELECT :NUMERO_CAIXA AS N, '2E00' AS H, muda_layout() AS M FROM kavro.dual");
        if (modelo) {
            f.templateLayout(50, sql, QStringLiteral("A<<N>>"));
        } else {
            f.exportLayout(50, sql);
            f.record(50, 1, 1, false);
            f.field(1, 1, 1, QStringLiteral("T"), QStringLiteral("A"));
            f.field(1, 2, 2, QStringLiteral("V"), QStringLiteral("N"));
            if (hexadecimal) f.field(1, 3, 3, QStringLiteral("U"), QStringLiteral("H"));
        }
        ModalDriver nothingShown;
        CriarEtq(pedido(50, printer->deviceUri(), 3), false);
        QVERIFY(runsEnded());
        QVERIFY(printer->waitForJobs(3, 5000));
        CriarEtq(pedido(50, printer->deviceUri(), 1), false);
        QVERIFY(runsEnded());
        QVERIFY2(nothingShown.finish(), qPrintable(nothingShown.report()));
        QVERIFY(printer->waitForJobs(4, 5000));
        // "A" and the label's own box number for the run's three labels, "B" for the next run's;
        // the hexadecimal field's "2E00" decoded as ".".
        const QStringList saidas = jobs();
        QCOMPARE(saidas.size(), 4);
        const QString fim = hexadecimal ? QStringLiteral(".\r\n") : QStringLiteral("\r\n");
        QSet<QString> numeros;
        for (int i = 0; i < 4; ++i) {
            const QString& s = saidas.at(i);
            QVERIFY2(s.startsWith(i < 3 ? QLatin1Char('A') : QLatin1Char('B')) && s.endsWith(fim),
                     qPrintable(s));
            const QString numero = s.mid(1, s.size() - 1 - fim.size());
            QVERIFY2(!numero.isEmpty() && numero.toLongLong() > 0, qPrintable(s));
            numeros.insert(numero);
        }
        QCOMPARE(numeros.size(), 4);
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM usos")), QStringLiteral("4"));
    }

    // A missing layout tells the operator and ends the whole run.
    void missingLayoutEndsTheRun() {
        REQUIRE_BENCH(*printer);
        ModalDriver driver;
        QString shown;
        driver.form(QStringLiteral("F_MensagemPadrao"), [&shown](QWidget* w) {
            shown = supply::child<QLabel>(w, QStringLiteral("lblMsg"))->text();
            supply::child<QPushButton>(w, QStringLiteral("btnOk"))->click();
        });
        CriarEtq(pedido(99, printer->deviceUri(), 3), false);
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(runsEnded());
        QCOMPARE(shown, QStringLiteral("Verifique a existência do Layout Informado(99)!"));
        QCOMPARE(printer->connectionCount(), 0);
    }
};

QTEST_MAIN(TstLabelOutput)
#include "tst_label_output.moc"
