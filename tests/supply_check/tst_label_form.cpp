#include <QComboBox>
#include <QDeadlineTimer>
#include <QFrame>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "../label_engine/engine_fixture.h"
#include "barcode_reader.h"
#include "label_engine/visualizar_etiqueta.h"
#include "platform/db/log.h"
#include "platform/print/zpl_renderer.h"
#include "supply_check/conferencia_fisica_redespacho_imprime_etiqueta.h"

// From the check screen to the printed label: the label printing form driven as a clerk drives it,
// its checks of the company's material label layout, and the labels that reach the printer.

using namespace platform;
using namespace supply;
using engine::runsEnded;
using platform::ui::DBGrid;

namespace {

const QString kForm = QStringLiteral("F_ConferenciaFisicaRedespachoImprimeEtiqueta");
using Form = TF_ConferenciaFisicaRedespachoImprimeEtiqueta;

DBGrid* items(QWidget* w) {
    return child<DBGrid>(w, QStringLiteral("grd_RecepcaoFisicaMaterial"));
}

// Ticks the "Imprimir" cell of a row with a click on its box, as the clerk does.
void tick(QWidget* w, int row) {
    DBGrid* grid = items(w);
    const QModelIndex cell = grid->model()->index(row, columnOf(grid, QStringLiteral("Imprimir")));
    QStyleOptionViewItem opt;
    opt.initFrom(grid->viewport());
    opt.rect = grid->visualRect(cell);
    opt.features = QStyleOptionViewItem::HasCheckIndicator;
    opt.displayAlignment = cell.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
}

// The layout of the demo: a template whose statement takes the quantity and the product and
// returns the barcode with the "(2)" prefix and the quantity (the form tries it with these two
// parameters only).
const QString kLayoutSql = QStringLiteral(
    "SELECT :CODIGO_PRODUTO AS PRODUTO, concat('(2)', :CODIGO_PRODUTO, '(Q)', :QUANTIDADE) AS codigo_barras"
    " FROM kavro.dual WHERE :QUANTIDADE > 0");

// A label of the kind plants print: the product in a scalable font, the barcode as Code 128 and
// as a QR code, an EAN-13, and a command the picture does not draw (^MM, print mode).
const QString kPreviewSql = QStringLiteral(
    "SELECT :CODIGO_PRODUTO AS PRODUTO, concat('(2)', :CODIGO_PRODUTO, '(Q)', :QUANTIDADE) AS codigo_barras,"
    " '789123456789' AS EAN FROM kavro.dual WHERE :QUANTIDADE > 0");
const QString kPreviewZpl = QStringLiteral(
    "^XA^PW600^LL400\n"
    "^FO20,20^A0N,40,40^FD<<PRODUTO>>^FS\n"
    "^FO20,80^BY2^BCN,80,Y,N,N^FD<<CODIGO_BARRAS>>^FS\n"
    "^FO20,220^BQN,2,4^FDQA,<<CODIGO_BARRAS>>^FS\n"
    "^FO300,220^BY2^BEN,80,Y,N^FD<<EAN>>^FS\n"
    "^MMT\n"
    "^XZ");

// The rows of the print queue panel: "material|label|box|situation".
QStringList queueRows(QWidget* w) {
    auto* fila = child<QTreeWidget>(w, QStringLiteral("tvFilaImpressao"));
    QStringList out;
    for (int i = 0; i < fila->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = fila->topLevelItem(i);
        out << it->text(0) + QLatin1Char('|') + it->text(1) + QLatin1Char('|') + it->text(2) +
                   QLatin1Char('|') + it->text(3);
    }
    return out;
}

// Every row of the queue shows its label's outcome: the last report of a run reaches the screen
// after the run has ended.
bool queueSettled(QWidget* w) {
    const QStringList rows = queueRows(w);
    return rows.filter(QStringLiteral("|Aguardando")).isEmpty() && rows.filter(QStringLiteral("|Imprimindo")).isEmpty();
}

}  // namespace

class TstLabelForm : public QObject {
    Q_OBJECT

    engine::EngineFixture f;
    std::unique_ptr<PrinterListener> printer;

    // A closed check of order 101 with three counted materials: 501 and 502 have barcode rows of
    // type "(2)", 503 a simple one, 504 none (it is not listed).
    void plant(const QString& layoutSql = kLayoutSql, int ativo = 1) {
        f.exec(
            QStringLiteral("INSERT INTO kavro_mat.material (codigo_material, nome, codigo_unidade_medida) "
                           "VALUES (504, 'Lacre', 'UN');"
                           "INSERT INTO kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, "
                           "codigo_fabrica) VALUES (0, 1, '3');"
                           "INSERT INTO kavro_pcp.parametro_numero_etiqueta VALUES (1, '''CX''000000', 0);"
                           "INSERT INTO kavro_mat.material_saida_codbarras (codigo_material, codigo_empresa, "
                           "tipo_codigo_barra) VALUES"
                           " (501, 1, 1), (502, 1, 1), (503, 1, 0), (504, 2, 1);"
                           "SELECT setval('kavro_pcp.sq_numero_caixa', 41)"));
        f.order(101);
        f.items(101, {{501, 10, 0}, {502, 11, 0}, {503, 2, 0}, {504, 1, 0}});
        f.check(9001, 101, QStringLiteral("F"), {{"numero_nota_entrada", "555"}, {"serie", "'1'"}});
        f.checkItems(9001, 101, {{501, 10}, {502, 10.05}, {503, 2}, {504, 1}});
        f.templateLayout(50, layoutSql, QStringLiteral("<<PRODUTO>>|<<CODIGO_BARRAS>>"), {}, {}, ativo);
        f.exec(QStringLiteral("INSERT INTO kavro_mat.parametro_materiais VALUES (1, 50)"));
    }
    void openLabelForm() { f.button(QStringLiteral("B_ImprimirEtiqueta"))->click(); }
    QStringList printed() {
        QStringList out;
        for (const QByteArray& job : printer->jobs()) out << QString::fromUtf8(job).trimmed();
        out.sort();
        return out;
    }

private slots:
    void init() {
        f.start();
        printer = std::make_unique<PrinterListener>();
    }
    void cleanup() {
        QVERIFY(runsEnded());
        printer.reset();
        f.stop();
    }

    // The clerk's whole road: pieces give the label count, two items ticked, the port, Yes, and one
    // label per box reaches the printer with its own number in the company's picture.
    void printsOneLabelPerBox() {
        REQUIRE_BENCH(*printer);
        plant();
        f.openScreen();
        QStringList listed, counts, header;
        bool documentPanel = true;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            auto* form = static_cast<Form*>(w);
            documentPanel = form->pnlDocumento()->isVisible();
            DBGrid* grid = items(w);
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                listed << cellText(grid, r, QStringLiteral("Material")) + QLatin1Char(':') +
                              cellText(grid, r, QStringLiteral("Tipo")) + QLatin1Char(':') +
                              cellText(grid, r, QStringLiteral("Quantidade"));
            header << child<QLabel>(w, QStringLiteral("DBText5"))->text()
                   << child<QLabel>(w, QStringLiteral("DBText6"))->text();
            for (const auto& [row, pieces] : QList<QPair<int, QString>>{{0, "3"}, {0, "4"}, {1, "1"}}) {
                typeIntoCell(grid, row, QStringLiteral("Peças"), pieces);
                counts << cellText(grid, row, QStringLiteral("Quantidade"));
            }
            tick(w, 0);
            tick(w, 2);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            w->grab().save(screenshotPath(QStringLiteral("imprime_etiqueta.png")));
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::Yes).box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(listed,
                 (QStringList{QStringLiteral("501:Prefixo 2:10"), QStringLiteral("502:Prefixo 2:10,05"),
                              QStringLiteral("503:Simples:2")}));
        QVERIFY(!documentPanel);  // from "Compras"
        QCOMPARE(counts, (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("10")}));
        QCOMPARE(driver.boxes,
                 (QStringList{QStringLiteral("Confirmação|4|Deseja enviar os dados para impressora?"),
                              QStringLiteral("Informação|1|Impressão enviada!")}));
        QVERIFY(runsEnded());
        QVERIFY(printer->waitForJobs(5, 10000));
        // three boxes of 501 with four pieces each, two boxes of the simple 503 with one piece
        QCOMPARE(printed(), (QStringList{QStringLiteral("501|(2)501(Q)4"), QStringLiteral("501|(2)501(Q)4"),
                                         QStringLiteral("501|(2)501(Q)4"), QStringLiteral("503|(2)503(Q)1"),
                                         QStringLiteral("503|(2)503(Q)1")}));
        // every label drew a box number of its own
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 46);
    }

    // Pieces: more than one on a simple barcode goes back to 1; none, a fraction or a negative number
    // is refused and the row keeps its count; the label count follows the rounding rule.
    void piecesRules_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("warning");
        QTest::newRow("3 on 10") << 0 << "3"
                                 << "3"
                                 << "4" << QString();
        QTest::newRow("4 on 10") << 0 << "4"
                                 << "4"
                                 << "3" << QString();
        QTest::newRow("1 on 10,05") << 1 << "1"
                                    << "1"
                                    << "10" << QString();
        QTest::newRow("2 on a simple barcode")
            << 2 << "2"
            << "1"
            << "2"
            << "Atenção! Não é permitido informar mais do que uma Peça para Etiquetas Simples.";
        QTest::newRow("0") << 0 << "0"
                           << "1"
                           << "10"
                           << "Atenção! Informe um número inteiro de Peças maior que zero.";
        QTest::newRow("negative") << 0 << "-2"
                                  << "1"
                                  << "10"
                                  << "Atenção! Informe um número inteiro de Peças maior que zero.";
        QTest::newRow("fraction") << 0 << "1,5"
                                  << "1"
                                  << "10"
                                  << "Atenção! Informe um número inteiro de Peças maior que zero.";
    }
    void piecesRules() {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, pieces);
        QFETCH(QString, count);
        QFETCH(QString, warning);
        plant();
        f.openScreen();
        QString shownPieces, shownCount;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), row, QStringLiteral("Peças"), typed);
            shownPieces = cellText(items(w), row, QStringLiteral("Peças"));
            shownCount = cellText(items(w), row, QStringLiteral("Quantidade"));
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        if (!warning.isEmpty()) driver.box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(shownPieces, pieces);
        QCOMPARE(shownCount, count);
        QCOMPARE(driver.boxes,
                 warning.isEmpty() ? QStringList{} : QStringList{QStringLiteral("Aviso|2|") + warning});
    }

    // Each check of the layout stops the printing with its message; runs already started go on.
    void layoutChecks_data() {
        QTest::addColumn<QString>("sql");  // null: no layout for the company
        QTest::addColumn<int>("ativo");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<int>("labels");  // labels printed before the check stopped the printing
        const QString onde = QStringLiteral(
            " informado nos \"Parâmetros de Materiais -> aba Geral -> Layout Etiqueta Material\"");
        QTest::newRow("none") << QString() << 1
                              << QStringLiteral("Atenção! Verifique o Layout  - ") + onde +
                                     QStringLiteral(", ele não foi encontrado.")
                              << 0;
        QTest::newRow("inactive") << kLayoutSql << 0
                                  << QStringLiteral("Layout (50 - Modelo 50) encontra-se inativo!!") << 0;
        QTest::newRow("without :QUANTIDADE ")
            << QStringLiteral("SELECT '(2)(Q)' AS codigo_barras FROM kavro.dual WHERE :QUANTIDADE>0") << 1
            << QStringLiteral("Atenção! Verifique o Layout 50 - Modelo 50") + onde +
                   QStringLiteral(", ele não possui o parâmetro \"QUANTIDADE\".")
            << 0;
        QTest::newRow("invalid") << QStringLiteral(
                                        "SELECT codigo_barras FROM nao_existe WHERE :QUANTIDADE = 1")
                                 << 1 << QStringLiteral("O Layout (50 - Modelo 50) encontra-se inválido!")
                                 << 0;
        QTest::newRow("without codigo_barras")
            << QStringLiteral("SELECT 1 AS outro FROM kavro.dual WHERE :QUANTIDADE = 1") << 1
            << QStringLiteral("Atenção! Verifique o Layout 50 - Modelo 50") + onde +
                   QStringLiteral(", ele não possui o campo \"codigo_barras\".")
            << 0;
        QTest::newRow("without (Q) for two labels")
            << QStringLiteral(
                   "SELECT concat('(2)', :CODIGO_PRODUTO) AS codigo_barras, :CODIGO_PRODUTO AS PRODUTO "
                   "FROM kavro.dual WHERE :QUANTIDADE > 0")
            << 1
            << QStringLiteral("Atenção! Verifique o Layout 50 - Modelo 50") + onde +
                   QStringLiteral(", ele no campo codigo_barras não possui os campos \"(2)\" e \"(Q)\".")
            << 1;
    }
    void layoutChecks() {
        QFETCH(QString, sql);
        QFETCH(int, ativo);
        QFETCH(QString, warning);
        QFETCH(int, labels);
        REQUIRE_BENCH(*printer);
        plant(sql.isNull() ? kLayoutSql : sql, ativo);
        if (sql.isNull()) f.exec(QStringLiteral("DELETE FROM kavro_mat.parametro_materiais"));
        f.openScreen();
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Peças"), QStringLiteral("10"));  // 501: one label
            tick(w, 0);
            tick(w, 2);  // 503: two labels
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::Yes).box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes.value(1), QStringLiteral("Aviso|2|") + warning);
        QCOMPARE(driver.boxes.size(), 2);  // no "Impressão enviada!"
        QVERIFY(runsEnded());
        if (labels > 0) QVERIFY(printer->waitForJobs(labels, 10000));
        QTest::qWait(100);
        QCOMPARE(printer->jobs().size(), labels);
    }

    // The form's own refusals: no port, nothing ticked, "No" to the question.
    void refusals_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("answer");
        QTest::newRow("no port") << QString() << true
                                 << QStringList{QStringLiteral(
                                        "Aviso|2|A porta de impressão não foi selecionada!")}
                                 << int(QMessageBox::Ok);
        QTest::newRow("nothing ticked")
            << QStringLiteral("LPT1") << false
            << QStringList{QStringLiteral("Aviso|2|Nenhum Material foi selecionado para impressão!")}
            << int(QMessageBox::Ok);
        QTest::newRow("no to the question")
            << QStringLiteral("LPT1") << true
            << QStringList{QStringLiteral("Confirmação|4|Deseja enviar os dados para impressora?")}
            << int(QMessageBox::No);
    }
    void refusals() {
        QFETCH(QString, port);
        QFETCH(bool, ticked);
        QFETCH(QStringList, boxes);
        QFETCH(int, answer);
        plant();
        f.openScreen();
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            if (ticked) tick(w, 0);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(port);
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::StandardButton(answer));
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, boxes);
        QCOMPARE(ui::Worker::aliveCount(), 0);
    }

    // From "Redespachos" the document panel shows and the header is the redispatch's order.
    void fromTheRedispatchPage() {
        plant();
        f.order(201, {{"redespacho", "1"}, {"situacao_redespacho", "'A'"}});
        f.check(9201, 201, QStringLiteral("F"), {{"numero_nota_entrada", "777"}});
        f.checkItems(9201, 201, {{501, 5}});
        f.openScreen();
        f.setBox(QStringLiteral("CkB_Aceito"), true);
        f.clickTab(1);
        bool panel = false;
        QString document;
        QStringList listed;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            panel = static_cast<Form*>(w)->pnlDocumento()->isVisible();
            document = child<QLabel>(w, QStringLiteral("DBText5"))->text() + QLatin1Char('|') +
                       child<QLineEdit>(w, QStringLiteral("edtDocumento"))->text();
            for (int r = 0; r < items(w)->model()->rowCount(); ++r)
                listed << cellText(items(w), r, QStringLiteral("Material"));
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(panel);
        QCOMPARE(document, QStringLiteral("2025/201|777"));
        QCOMPARE(listed, QStringList{QStringLiteral("501")});
    }

    // From "Redespachos" the header is one known check of the order, whatever other checks it has and
    // whatever the IN-clause list holds: its latest closed check (else its latest one).
    void redispatchShowsOneKnownCheck_data() {
        QTest::addColumn<QString>("checks");    // id:situation,...
        QTest::addColumn<QString>("key1");      // checks listed under key 1
        QTest::addColumn<QString>("expected");  // "note|materials"
        QTest::newRow("latest closed of three") << "9201:F,9203:C,9204:A" << "" << "9203|503";
        QTest::newRow("closed ones listed under key 1") << "9201:F,9203:C" << "9201,9203" << "9203|503";
        QTest::newRow("none closed: the latest") << "9201:A,9204:A" << "" << "9204|504";
    }
    void redispatchShowsOneKnownCheck() {
        QFETCH(QString, checks);
        QFETCH(QString, key1);
        QFETCH(QString, expected);
        plant();
        f.order(201, {{"redespacho", "1"}, {"situacao_redespacho", "'A'"}});
        f.exec(QStringLiteral("INSERT INTO kavro_mat.material_saida_codbarras (codigo_material, codigo_empresa,"
                              " tipo_codigo_barra) VALUES (504, 1, 1)"));
        for (const QString& c : checks.split(QLatin1Char(','))) {
            const int id = c.section(QLatin1Char(':'), 0, 0).toInt();
            f.check(id, 201, c.section(QLatin1Char(':'), 1), {{"numero_nota_entrada", QString::number(id)}});
            f.checkItems(id, 201, {{500 + id % 10, 5}});
        }
        for (const QString& k : key1.split(QLatin1Char(','), Qt::SkipEmptyParts))
            f.hostExec(QStringLiteral("INSERT INTO kavro.clausula_in (chave, numero) VALUES (1, %1)").arg(k));
        f.openScreen();
        f.setBox(QStringLiteral("CkB_Aceito"), true);
        f.clickTab(1);
        QString shown;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            shown = child<QLineEdit>(w, QStringLiteral("edtDocumento"))->text() + QLatin1Char('|');
            QStringList listed;
            for (int r = 0; r < items(w)->model()->rowCount(); ++r) listed << cellText(items(w), r, QStringLiteral("Material"));
            shown += listed.join(QLatin1Char(','));
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(shown, expected);
    }

    // A waiting row of "Compras" without a check hands over 0 and an empty series; the items of all
    // the order's checks are listed.
    void waitingRowHandsOverNothing() {
        plant();
        f.exec(QStringLiteral(
            "DELETE FROM kavro_mat.item_conferencia_fisica_oc; DELETE FROM kavro_mat.conferencia_fisica_oc"));
        f.openScreen();
        QCOMPARE(f.purchaseRows(), QStringList{QStringLiteral("101:-:Aguardando")});
        double nota = -1;
        QString serie = QStringLiteral("x");
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            nota = static_cast<Form*>(w)->Numero_Nota_Entrada;
            serie = static_cast<Form*>(w)->Serie;
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(nota, 0.0);
        QCOMPARE(serie, QString());
    }

    // PORT.INI in the working folder: the first line from its eighth character, trimmed.
    void portFromPortIni() {
        plant();
        QTemporaryDir pasta;
        QFile ini(pasta.path() + QStringLiteral("/PORT.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("PORTA=  LPT2  \r\noutra linha\r\n");
        ini.close();
        const QString antes = QDir::currentPath();
        QDir::setCurrent(pasta.path());
        f.openScreen();
        QString port, highlighted, typedShown, typedHighlighted;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            activate(w);
            auto* porta = child<QComboBox>(w, QStringLiteral("cbPorta"));
            // The port list highlights the port the box shows, read from PORT.INI or typed.
            auto highlight = [&] {
                porta->setFocus();
                QTest::keyClick(porta, Qt::Key_F4);
                waitUntil([] { return QApplication::activePopupWidget() != nullptr; });
                const QString text = porta->view()->currentIndex().data().toString();
                if (QApplication::activePopupWidget())
                    QApplication::activePopupWidget()->grab().save(
                        screenshotPath(QStringLiteral("porta_lista.png")));
                pressKey(Qt::Key_Escape);
                waitUntil([] { return QApplication::activePopupWidget() == nullptr; });
                return text;
            };
            port = porta->currentText();
            highlighted = highlight();
            porta->lineEdit()->selectAll();
            QTest::keyClicks(porta->lineEdit(), QStringLiteral("COM2"));
            typedShown = porta->currentText();
            typedHighlighted = highlight();
            activate(w);
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        openLabelForm();
        const bool ok = driver.finish();
        QDir::setCurrent(antes);
        QVERIFY2(ok, qPrintable(driver.report()));
        QCOMPARE(port, QStringLiteral("LPT2"));
        QCOMPARE(highlighted, QStringLiteral("LPT2"));
        QCOMPARE(typedShown, QStringLiteral("COM2"));
        QCOMPARE(typedHighlighted, QStringLiteral("COM2"));
    }

    // "Visualizar" draws the current item's first label as it would print, through the printing
    // path, and prints nothing: the bar codes read back with the system's reader, the field lands
    // where its origin and font put it, the command not drawn is listed under the picture, and the
    // picture has the label's size on paper.
    void previewDrawsTheLabelAsItWouldPrint() {
        REQUIRE_BENCH(*printer);
        plant(kPreviewSql);
        f.exec(QStringLiteral("UPDATE kavro_ven.layout_exp SET layout_etiqueta = %1 WHERE id_layout_exp = 50")
                   .arg(supply::sqlText(kPreviewZpl)));
        f.openScreen();
        QString header;
        QStringList warnings;
        QSize shown, real, zoomed;
        bool fitted = false, grown = false;
        QImage onScreen;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Peças"), QStringLiteral("4"));
            child<QToolButton>(w, QStringLiteral("B_Visualizar"))->click();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.form(QStringLiteral("F_VisualizarEtiqueta"), [&](QWidget* w) {
            header = child<QLabel>(w, QStringLiteral("lblCabecalho"))->text();
            auto* lista = child<QListWidget>(w, QStringLiteral("lstAvisos"));
            for (int i = 0; i < lista->count(); ++i) warnings << lista->item(i)->text();
            auto* picture = child<QLabel>(w, QStringLiteral("imgEtiqueta"));
            auto* area = child<QScrollArea>(w, QStringLiteral("rolEtiqueta"));
            // At first the whole label fits the window, in its proportions, and grows with it.
            auto fits = [&] {
                const QSize s = picture->pixmap().size();
                return s.width() <= area->viewport()->width() && s.height() <= area->viewport()->height() &&
                       std::abs(s.width() * 400 - s.height() * 600) <= 600 &&
                       (s.width() >= area->viewport()->width() - 8 ||
                        s.height() >= area->viewport()->height() - 8);
            };
            fitted = fits();
            const int before = picture->pixmap().width();
            w->resize(w->width() + 300, w->height() + 200);
            grown = waitUntil([&] { return fits() && picture->pixmap().width() > before; });
            w->grab().save(screenshotPath(QStringLiteral("visualizar_etiqueta.png")));
            // One printer dot per screen pixel: the bar code reads off the screen as off paper.
            QTest::mouseClick(child<QToolButton>(w, QStringLiteral("B_TamanhoReal")), Qt::LeftButton);
            real = picture->pixmap().size();
            onScreen = picture->grab(picture->contentsRect()).toImage();
            w->grab().save(screenshotPath(QStringLiteral("visualizar_etiqueta_1x1.png")));
            QTest::mouseClick(child<QToolButton>(w, QStringLiteral("B_Ampliar")), Qt::LeftButton);
            zoomed = picture->pixmap().size();
            QTest::mouseClick(child<QToolButton>(w, QStringLiteral("B_TamanhoPapel")), Qt::LeftButton);
            shown = picture->pixmap().size();
            child<QPushButton>(w, QStringLiteral("B_Fechar"))->click();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY2(header.startsWith(QStringLiteral("Material 501 - ")), qPrintable(header));
        QVERIFY2(header.contains(QStringLiteral("Caixa de exemplo: CX000000")), qPrintable(header));
        QVERIFY2(warnings.contains(QStringLiteral("Comando não desenhado: ^MM (linha 6, coluna 1)")),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
        QVERIFY2(fitted, "the label does not fit the window in its proportions");
        QVERIFY2(grown, "the label does not grow with the window");
        QCOMPARE(real, QSize(600, 400));
        {
            QString read, why;
            QVERIFY2(readSymbol(onScreen, QStringLiteral("code128"), &read, &why), qPrintable(why));
            QCOMPARE(read, QStringLiteral("(2)501(Q)4"));
        }
        QCOMPARE(zoomed, QSize(750, 500));
        // 600 x 400 dots at 203 dpi is 2.96 x 1.97 inches on the screen too
        const qreal dpiTela = QGuiApplication::primaryScreen()->logicalDotsPerInch();
        QCOMPARE(shown, QSize(qRound(600 * dpiTela / 203), qRound(400 * dpiTela / 203)));
        // nothing printed, no box number drawn
        QTest::qWait(100);
        QCOMPARE(printer->connectionCount(), 0);
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 41);

        // The same preview, read back by an independent reader at the printer's resolution.
        TEtiqueta pedido = engine::pedido(50, printer->deviceUri());
        pedido.qtdPC = 4;
        const TPreviaEtiqueta previa = VisualizarEtiqueta(pedido);
        QVERIFY(previa.codigoImpressora);
        QCOMPARE(previa.dpi, 203);
        const platform::print::ZplImage label = platform::print::renderZpl(previa.texto, previa.dpi);
        for (const auto& [symbology, expected] :
             QList<QPair<QString, QString>>{{QStringLiteral("code128"), QStringLiteral("(2)501(Q)4")},
                                            {QStringLiteral("qrcode"), QStringLiteral("(2)501(Q)4")},
                                            {QStringLiteral("ean13"), QStringLiteral("7891234567895")}}) {
            QString read, why;
            QVERIFY2(readSymbol(label.image, symbology, &read, &why), qPrintable(why));
            QCOMPARE(read, expected);
        }
        const auto texto = std::find_if(label.fields.begin(), label.fields.end(), [](const auto& field) {
            return field.kind == platform::print::ZplField::Kind::Text && field.text == QLatin1String("501");
        });
        QVERIFY(texto != label.fields.end());
        QCOMPARE(texto->box.topLeft(), QPoint(20, 20));
        QCOMPARE(texto->box.height(), 40);
        QCOMPARE(printer->connectionCount(), 0);
    }

    // An export layout previews as the lines of its print file.
    void previewOfAnExportLayoutShowsItsLines() {
        plant();
        f.exportLayout(60, kLayoutSql);
        f.record(60, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("T"), QStringLiteral("CAIXA "));
        f.field(1, 2, 2, QStringLiteral("V"), QStringLiteral("PRODUTO"));
        f.record(60, 2, 2, false);
        f.field(2, 3, 1, QStringLiteral("V"), QStringLiteral("CODIGO_BARRAS"));
        f.exec(QStringLiteral("UPDATE kavro_mat.parametro_materiais SET id_layout_etq_material = 60"));
        f.openScreen();
        QString lines, sent, hex, header;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Peças"), QStringLiteral("4"));
            child<QToolButton>(w, QStringLiteral("B_Visualizar"))->click();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.form(QStringLiteral("F_VisualizarEtiqueta"), [&](QWidget* w) {
            lines = child<QPlainTextEdit>(w, QStringLiteral("txtLinhas"))->toPlainText();
            sent = child<QPlainTextEdit>(w, QStringLiteral("txtEnviado"))->toPlainText();
            hex = child<QPlainTextEdit>(w, QStringLiteral("txtHexadecimal"))->toPlainText();
            header = child<QLabel>(w, QStringLiteral("lblCabecalho"))->text();
            w->grab().save(screenshotPath(QStringLiteral("visualizar_exportacao.png")));
            child<QPushButton>(w, QStringLiteral("B_Fechar"))->click();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        // What the printer's port receives: one line, one CR LF at its end, in the print encoding.
        QCOMPARE(sent, QStringLiteral("CAIXA 501(2)501(Q)4<CR><LF>"));
        QCOMPARE(hex.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("000000  43 41 49 58 41 20 35 30 31 28 32 29 35 30 31 28  CAIXA 501(2)501("));
        QCOMPARE(hex.section(QLatin1Char('\n'), 1, 1).simplified(),
                 QStringLiteral("000010 51 29 34 0D 0A Q)4.."));
        QVERIFY2(header.contains(QStringLiteral("21 bytes, windows-1252")), qPrintable(header));
        // and below, the records it came from
        QCOMPARE(lines, QStringLiteral("CAIXA 501\n(2)501(Q)4"));
        // the same bytes as the engine's rule for a print file sent to a port
        QCOMPARE(BytesArquivoPorta({QStringLiteral("CAIXA 501"), QStringLiteral("(2)501(Q)4")},
                                   QStringLiteral("windows-1252")),
                 QByteArray("CAIXA 501(2)501(Q)4\r\n"));
    }

    // A layout the printing would refuse is refused by the preview with the same message.
    void previewOfABrokenLayoutTellsWhy() {
        plant();
        f.exec(QStringLiteral(
            "UPDATE kavro_ven.layout_exp SET layout_etiqueta = NULL WHERE id_layout_exp = 50"));
        f.openScreen();
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            child<QToolButton>(w, QStringLiteral("B_Visualizar"))->click();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{QStringLiteral(
                                   "Aviso|2|O campo Código ZPL 203 dpi do Layout Etiqueta (50) está vazio. "
                                   "Por favor verifique.")});
    }

    // Before a run to a network printer its status is asked: a printer that cannot print gets no
    // bytes, the operator is told why, and the label is cancelled as not printed; a printer that
    // does not answer is printed to as before. The library's log keeps the printer's answer and what
    // became of each label.
    void printerStatus_data() {
        QTest::addColumn<int>("condition");  // 0 paper, 1 ribbon, 2 head, 3 pause, -1 no answer
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("viaExport");  // through an export layout's print file
        QTest::newRow("paper out") << 0 << QStringLiteral("sem papel") << false;
        QTest::newRow("ribbon out") << 1 << QStringLiteral("sem fita") << false;
        QTest::newRow("head open") << 2 << QStringLiteral("cabeça aberta") << false;
        QTest::newRow("paused") << 3 << QStringLiteral("em pausa") << false;
        QTest::newRow("no answer") << -1 << QString() << false;
        QTest::newRow("paused, export layout") << 3 << QStringLiteral("em pausa") << true;
        QTest::newRow("no answer, export layout") << -1 << QString() << true;
    }
    void printerStatus() {
        QFETCH(int, condition);
        QFETCH(QString, words);
        QFETCH(bool, viaExport);
        REQUIRE_BENCH(*printer);
        plant();
        f.exportLayout(60, kLayoutSql);
        f.record(60, 1, 1, false);
        f.field(1, 1, 1, QStringLiteral("V"), QStringLiteral("CODIGO_BARRAS"));
        PrinterListener::HostStatus status;
        status.paperOut = condition == 0;
        status.ribbonOut = condition == 1;
        status.headOpen = condition == 2;
        status.paused = condition == 3;
        printer->setStatus(status);
        printer->setAnswersStatus(condition >= 0);
        QTemporaryDir pastaLog;
        platform::log::Settings log;
        log.dir = pastaLog.path();
        platform::log::start(log);
        TAcompanhamentoEtiquetas acompanhamento;
        QList<TSituacaoEtiqueta> outcomes;
        connect(&acompanhamento, &TAcompanhamentoEtiquetas::atualizada,
                [&outcomes](const TSituacaoEtiqueta& s) { outcomes << s; });
        ModalDriver driver;
        QString shown;
        if (condition >= 0)
            driver.form(QStringLiteral("F_MensagemPadrao"), [&shown](QWidget* w) {
                shown = child<QLabel>(w, QStringLiteral("lblMsg"))->text();
                child<QPushButton>(w, QStringLiteral("btnOk"))->click();
            });
        TEtiqueta e = engine::pedido(viaExport ? 60 : 50, printer->deviceUri(), 2);
        e.acompanhamento = &acompanhamento;
        CriarEtq(e, false);
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(runsEnded());
        QVERIFY(waitUntil([&] { return outcomes.size() >= (condition >= 0 ? 2 : 4); }, 5000));
        QCOMPARE(printer->statusQueryCount(), 1);  // once per run
        QFile arquivoLog(platform::log::filePath());
        QVERIFY2(arquivoLog.open(QIODevice::ReadOnly), qPrintable(arquivoLog.fileName()));
        const QString linhas = QString::fromUtf8(arquivoLog.readAll());
        const QString porta = QStringLiteral("port ") + printer->deviceUri();
        QVERIFY2(linhas.contains(QStringLiteral("info kavro.print: printer status of ") + porta +
                                 QStringLiteral(" (")) &&
                     linhas.contains(QStringLiteral("): ") +
                                     (condition >= 0 ? words : QStringLiteral("unknown, no answer within"))),
                 qPrintable(linhas));
        QVERIFY2(linhas.contains(condition >= 0 ? QStringLiteral("warning kavro.labels: label 1 of 2, box ")
                                                : QStringLiteral("info kavro.labels: label 2 of 2, box ")),
                 qPrintable(linhas));
        QVERIFY2(
            linhas.contains(porta + (condition >= 0 ? QStringLiteral(": Cancelada (04-Falha na impressão: "
                                                                     "impressora ") +
                                                          words + QLatin1Char(')')
                                                    : QStringLiteral(": Impressa"))),
            qPrintable(linhas));
        // a run that ended before its last label says where; one that made them all said it with its last
        QCOMPARE(linhas.contains(QStringLiteral("label run to ") + porta + QStringLiteral(" ended after label 1 of 2")),
                 condition >= 0);
        if (condition < 0) {
            QVERIFY(printer->waitForJobs(2, 10000));
            QCOMPARE(outcomes.last().estado, TSituacaoEtiqueta::Estado::Impressa);
            // A printer that kept silent is not asked again by the next run: it would wait again.
            CriarEtq(e, false);
            QVERIFY(runsEnded());
            QVERIFY(printer->waitForJobs(4, 10000));
            QCOMPARE(printer->statusQueryCount(), 1);
            return;
        }
        QVERIFY2(shown.startsWith(QStringLiteral("A impressora da porta ") + printer->deviceUri() +
                                  QStringLiteral(" não pode imprimir: ") + words + QLatin1Char('.')),
                 qPrintable(shown));
        QTest::qWait(100);
        QCOMPARE(printer->jobs().size(), 0);
        // the first label is cancelled and the run stops: the second gets no box number
        QCOMPARE(outcomes.last().estado, TSituacaoEtiqueta::Estado::Cancelada);
        QCOMPARE(outcomes.last().motivo, QStringLiteral("04-Falha na impressão: impressora ") + words);
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 42);
    }

    // The print queue panel follows every run the form started: four runs for "Quantidade" 3 and 1
    // on two items, each with its box number and outcome.
    void printQueuePanel() {
        REQUIRE_BENCH(*printer);
        plant();
        f.openScreen();
        QStringList rows;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Peças"), QStringLiteral("4"));       // 501: 3 labels
            typeIntoCell(items(w), 2, QStringLiteral("Quantidade"), QStringLiteral("1"));  // 503: 1 label
            tick(w, 0);
            tick(w, 2);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            // The runs wait for the print lock until the form's questions are answered.
            SecaoCriticaImpressao.Enter();
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            rows = queueRows(w);
            SecaoCriticaImpressao.Leave();
            QVERIFY(runsEnded());
            QVERIFY(waitUntil([&] { return queueSettled(w); }, 5000));
            rows << queueRows(w);
            w->grab().save(screenshotPath(QStringLiteral("fila_impressao.png")));
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::Yes).box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(rows.size(), 8);
        for (int i = 0; i < 4; ++i) {
            const QStringList before = rows[i].split(QLatin1Char('|'));
            QCOMPARE(before.value(2), QString());
            QCOMPARE(before.value(3), QStringLiteral("Aguardando"));
        }
        QStringList boxes, labels;
        for (int i = 4; i < 8; ++i) {
            const QStringList after = rows[i].split(QLatin1Char('|'));
            labels << after.value(0).section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ') + after.value(1);
            boxes << after.value(2);
            QCOMPARE(after.value(3), QStringLiteral("Impressa"));
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("501 1 de 3"), QStringLiteral("501 2 de 3"),
                                      QStringLiteral("501 3 de 3"), QStringLiteral("503 1 de 1")}));
        boxes.sort();
        QCOMPARE(boxes, (QStringList{QStringLiteral("CX000042"), QStringLiteral("CX000043"),
                                     QStringLiteral("CX000044"), QStringLiteral("CX000045")}));
        QVERIFY(printer->waitForJobs(4, 10000));
    }

    // A printer that cannot print (it refuses the connection, or says it is out of paper) stops the
    // click, not the clerk: the first label's run tells the operator once, its label is cancelled,
    // and the click's other labels end as not printed without a box number, a status query or a
    // message. Once the printer is back, "Reimprimir não impressas" sends them all again.
    void printerThatCannotPrintStopsTheClick_data() {
        QTest::addColumn<bool>("refuses");  // else: paper out
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refuses connections") << true << QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !")
                                             << QStringLiteral("impressora sem conexão");
        QTest::newRow("paper out") << false << QStringLiteral("A impressora da porta %1 não pode imprimir: sem papel.")
                                   << QStringLiteral("impressora sem papel");
    }
    void printerThatCannotPrintStopsTheClick() {
        QFETCH(bool, refuses);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        REQUIRE_BENCH(*printer);
        plant();
        if (refuses) {
            QVERIFY(printer->setRefuse(true));
        } else {
            PrinterListener::HostStatus semPapel;
            semPapel.paperOut = true;
            printer->setStatus(semPapel);
        }
        f.openScreen();
        QStringList shown, before, after;
        int statusQueries = 0;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Quantidade"), QStringLiteral("30"));
            tick(w, 0);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            auto* reimprimir = child<QPushButton>(w, QStringLiteral("B_ReimprimirNaoImpressas"));
            QVERIFY(!reimprimir->isEnabled());
            // The runs wait for the print lock until the form's questions are answered.
            SecaoCriticaImpressao.Enter();
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            SecaoCriticaImpressao.Leave();
            QVERIFY(runsEnded(60000));
            QVERIFY(waitUntil([&] { return queueSettled(w); }, 5000));
            before = queueRows(w);
            statusQueries = printer->statusQueryCount();
            w->grab().save(screenshotPath(QStringLiteral("fila_impressora_parada.png")));
            // the printer is back: the labels not printed go again with one click
            if (refuses)
                QVERIFY(printer->setRefuse(false));
            else
                printer->setStatus({});
            EsquecerStatusImpressoras();
            QVERIFY(reimprimir->isEnabled());
            QTest::mouseClick(reimprimir, Qt::LeftButton);
            QVERIFY(runsEnded(60000));
            QVERIFY(waitUntil([&] { return queueRows(w).filter(QStringLiteral("Impressa")).size() == 30; }, 10000));
            after = queueRows(w);
            QVERIFY(!reimprimir->isEnabled());
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::Yes).box();
        driver.form(QStringLiteral("F_MensagemPadrao"), [&shown](QWidget* w) {
            shown << child<QLabel>(w, QStringLiteral("lblMsg"))->text();
            child<QPushButton>(w, QStringLiteral("btnOk"))->click();
        });
        driver.box(QMessageBox::Yes);  // "Enviar novamente ... as 30 etiquetas não impressas?"
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        // one message for the click
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(message.arg(printer->deviceUri())), qPrintable(shown.first()));
        QCOMPARE(driver.boxes.value(2),
                 QStringLiteral("Confirmação|4|Enviar novamente para a impressora as 30 etiquetas não impressas?"));
        // the first label drew its box number and was cancelled; the other 29 drew none
        QCOMPARE(before.size(), 30);
        QCOMPARE(before.first().section(QLatin1Char('|'), 2), QStringLiteral("CX000042|Cancelada: 04-Falha na impressão: ") + reason);
        for (int i = 1; i < 30; ++i)
            QCOMPARE(before.at(i).section(QLatin1Char('|'), 2), QStringLiteral("|Não impressa: ") + reason);
        if (!refuses) QCOMPARE(statusQueries, 1);  // asked by the click's first label only
        // all 30 printed the second time, each with a box number of its own
        QVERIFY(printer->waitForJobs(30, 10000));
        QSet<QString> numeros;
        for (const QString& row : after) numeros << row.section(QLatin1Char('|'), 2, 2);
        QCOMPARE(numeros.size(), 30);
        QVERIFY(!numeros.contains(QStringLiteral("CX000042")));
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 72);
    }

    // A click's labels as the printer really takes them, through the form: a printer that resets the
    // connection once it has each whole label printed them all; one that hangs up in the middle of
    // some labels (larger than it takes in) has not, and those are cancelled in the queue; a private
    // CUPS queue delivers every label.
    void printedMeansPrinted_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("printed");
        QTest::newRow("reset after each whole label") << "reset" << 6;
        QTest::newRow("hangs up in every third label") << "cut" << 4;
        QTest::newRow("through a CUPS queue") << "cups" << 6;
    }
    void printedMeansPrinted() {
        QFETCH(QString, how);
        QFETCH(int, printed);
        REQUIRE_BENCH(*printer);
        // labels of about 64 kB: a printer that hangs up on one cannot have taken it all in
        plant(kLayoutSql);
        f.exec(QStringLiteral("UPDATE kavro_ven.layout_exp SET layout_etiqueta = '<<PRODUTO>>|<<CODIGO_BARRAS>>|' ||"
                              " repeat('.', 65536) WHERE id_layout_exp = 50"));
        std::unique_ptr<CupsScheduler> cups;
        QString port = printer->deviceUri();
        PrinterListener::FaultPlan plan;
        if (how == QLatin1String("reset")) plan.resetAfterWholeEvery = 1;
        if (how == QLatin1String("cut")) {
            plan.cutEvery = 3;
            plan.cutAfterBytes = 100;
        }
        if (how == QLatin1String("cups")) {
            cups = std::make_unique<CupsScheduler>();
            REQUIRE_BENCH(*cups);
            QVERIFY(cups->addRawQueue(QStringLiteral("Etiquetas"), printer->deviceUri()));
            cups->applyEnvironment();
            port = QStringLiteral("cups://Etiquetas");
        }
        printer->setFaultPlan(plan);
        f.openScreen();
        QStringList rows;
        ModalDriver driver(60000);
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Quantidade"), QStringLiteral("6"));
            tick(w, 0);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(port);
            SecaoCriticaImpressao.Enter();  // the runs wait until the form's questions are answered
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            SecaoCriticaImpressao.Leave();
            QVERIFY(runsEnded(60000));
            QVERIFY(waitUntil([&] { return queueSettled(w); }, 10000));
            rows = queueRows(w);
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::Yes).box();
        for (int i = 0; i < 6 - printed; ++i)
            driver.form(QStringLiteral("F_MensagemPadrao"),
                        [](QWidget* w) { child<QPushButton>(w, QStringLiteral("btnOk"))->click(); });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(rows.filter(QStringLiteral("|Impressa")).size(), printed);
        QCOMPARE(rows.filter(QStringLiteral("|Cancelada: 04-Falha na impressão")).size(), 6 - printed);
        // the printer's side agrees, label by label
        QVERIFY(waitUntil([&] { return printer->deliveries().size() >= 6; }, 20000));
        int whole = 0;
        for (const PrinterListener::Delivery& d : printer->deliveries()) whole += d.whole ? 1 : 0;
        QCOMPARE(whole, printed);
    }

    // "Quantidade" is read, not guessed: a count that is not a whole number of at least one label
    // (or more than a click may ask) is refused with a message naming the item; the cell keeps what
    // was typed and nothing is sent. A click of more than a thousand labels asks to confirm the total.
    void labelCountsAreRead_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");    // the cell afterwards
        QTest::addColumn<QString>("warning");  // empty: accepted
        QTest::addColumn<int>("labels");
        const QString item = QStringLiteral("Atenção! A quantidade de etiquetas do material 501 - Sal grosso não é válida (%1): "
                                            "informe um número inteiro de etiquetas de 1 a 100.000.");
        QTest::newRow("2,7") << "2,7" << "2,7" << item.arg(QStringLiteral("2,7")) << 0;
        QTest::newRow("0") << "0" << "0" << item.arg(QStringLiteral("0")) << 0;
        QTest::newRow("-5") << "-5" << "-5" << item.arg(QStringLiteral("-5")) << 0;
        QTest::newRow("0,5") << "0,5" << "0,5" << item.arg(QStringLiteral("0,5")) << 0;
        QTest::newRow("2147483648") << "2147483648" << "2147483648" << item.arg(QStringLiteral("2147483648")) << 0;
        QTest::newRow("3") << "3" << "3" << QString() << 3;
    }
    void labelCountsAreRead() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, warning);
        QFETCH(int, labels);
        REQUIRE_BENCH(*printer);
        plant();
        f.openScreen();
        QString cell;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Quantidade"), typed);
            tick(w, 0);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            cell = cellText(items(w), 0, QStringLiteral("Quantidade"));
            QVERIFY(runsEnded());
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        if (warning.isEmpty())
            driver.box(QMessageBox::Yes).box();
        else
            driver.box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(cell, shown);
        if (!warning.isEmpty()) QCOMPARE(driver.boxes, QStringList{QStringLiteral("Aviso|2|") + warning});
        if (labels > 0) QVERIFY(printer->waitForJobs(labels, 10000));
        QTest::qWait(50);
        QCOMPARE(printer->jobs().size(), labels);
    }

    // A click of thousands of labels: the total is confirmed first; the labels wait in the engine's
    // queue served by a few threads (never a thread each), the screen answers meanwhile, and every
    // label reaches the printer once.
    void thousandsOfLabelsInOneClick() {
        REQUIRE_BENCH(*printer);
        plant();
        f.openScreen();
        int mostThreads = 0;
        QStringList rows;
        ModalDriver driver(120000);
        driver.form(kForm, [&](QWidget* w) {
            typeIntoCell(items(w), 0, QStringLiteral("Quantidade"), QStringLiteral("1500"));
            tick(w, 0);
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
            QDeadlineTimer prazo(120000);
            while (ui::Worker::aliveCount() > 0 && !prazo.hasExpired()) {
                mostThreads = std::max(mostThreads, ui::Worker::threadCount());
                QTest::qWait(20);
            }
            QVERIFY(waitUntil([&] { return queueRows(w).filter(QStringLiteral("Impressa")).size() == 1500; }, 10000));
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        driver.box(QMessageBox::Yes).box(QMessageBox::Yes).box();
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes.value(1),
                 QStringLiteral("Confirmação|4|Atenção! Serão impressas 1.500 etiquetas. Confirma a impressão de todas elas?"));
        QVERIFY2(mostThreads <= ui::Worker::maxThreads(), qPrintable(QString::number(mostThreads)));
        QVERIFY(printer->waitForJobs(1500, 20000));
        QCOMPARE(printer->jobs().size(), 1500);
    }

    // Esc in the open "Porta" list or in a cell being typed closes that one only: the form and its
    // print queue stay; with nothing open, Esc leaves the form.
    void escClosesOnlyWhatIsOpen_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("Porta list") << "Porta";
        QTest::newRow("Peças cell") << "Peças";
    }
    void escClosesOnlyWhatIsOpen() {
        QFETCH(QString, what);
        plant();
        f.openScreen();
        bool open = false, stayed = false, left = false;
        QString pieces;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            activate(w);
            if (what == QLatin1String("Porta")) {
                auto* porta = child<QComboBox>(w, QStringLiteral("cbPorta"));
                porta->setFocus();
                QTest::keyClick(porta, Qt::Key_F4);
                open = waitUntil([] { return QApplication::activePopupWidget() != nullptr; });
            } else {
                typeIntoCell(items(w), 0, QStringLiteral("Peças"), QStringLiteral("3"), false);
                open = items(w)->cellEditor() != nullptr;
            }
            pressKey(Qt::Key_Escape);
            QTest::qWait(50);
            stayed = w->isVisible() && !QApplication::activePopupWidget() && !items(w)->cellEditor();
            pieces = cellText(items(w), 0, QStringLiteral("Peças"));
            w->grab().save(screenshotPath(
                QStringLiteral("esc_etiqueta_%1.png").arg(what == "Porta" ? "porta" : "pecas")));
            activate(w);  // the keyboard is the form's again
            pressKey(Qt::Key_Escape);
            left = waitUntil([w] { return !w->isVisible(); });
            if (!left) w->close();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(open);
        QVERIFY2(stayed, "Esc closed more than what was open");
        QCOMPARE(pieces, QStringLiteral("1"));  // the cell's value, not what was being typed
        QVERIFY2(left, "Esc with nothing open did not leave the form");
    }

    // The print queue can be enlarged by dragging the bar between it and the items.
    void printQueueCanBeEnlarged() {
        plant();
        f.openScreen();
        int before = 0, after = 0, itemsLeft = 0;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            auto* fila = child<QTreeWidget>(w, QStringLiteral("tvFilaImpressao"));
            auto* divisor = child<QSplitter>(w, QStringLiteral("splFilaImpressao"));
            QVERIFY(divisor->isAncestorOf(fila));
            QVERIFY(divisor->isAncestorOf(items(w)));
            before = fila->height();
            QSplitterHandle* barra = divisor->handle(1);
            const QPoint meio = barra->rect().center();
            QTest::mousePress(barra, Qt::LeftButton, {}, meio);
            QTest::mouseMove(barra, meio - QPoint(0, 100));
            QTest::mouseRelease(barra, Qt::LeftButton, {}, meio - QPoint(0, 100));
            QTest::qWait(20);
            after = fila->height();
            itemsLeft = items(w)->height();
            w->grab().save(screenshotPath(QStringLiteral("fila_ampliada.png")));
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        openLabelForm();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY2(after >= before + 90, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QVERIFY(itemsLeft > 0);
    }

    // The tint of the label columns and the rounding of the label count.
    void tintAndRounding() {
        QCOMPARE(Form::ClarearCor(QColor(0xFF, 0xFF, 0x80), 85), QColor(255, 255, 204));
        QCOMPARE(Form::ClarearCor(QColor(0xFF, 0xFF, 0x80), 90), QColor(255, 255, 232));
        QCOMPARE(Form::ClarearCor(QColor(0x80, 0x80, 0x80), 90), QColor(243, 243, 243));
        QCOMPARE(Form::ClarearCor(QColor(0xFF, 0xFF, 0x80), 150), QColor(255, 255, 255));
        QCOMPARE(Form::ArredondaQuantidade(10.0 / 3), 4.0);
        QCOMPARE(Form::ArredondaQuantidade(10.0 / 4), 3.0);
        QCOMPARE(Form::ArredondaQuantidade(10.05), 10.0);
        QCOMPARE(Form::ArredondaQuantidade(10.1), 11.0);
        QCOMPARE(Form::ArredondaQuantidade(7), 7.0);
    }
};

QTEST_MAIN(TstLabelForm)
#include "tst_label_form.moc"
