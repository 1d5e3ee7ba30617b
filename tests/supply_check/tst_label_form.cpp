#include <QComboBox>
#include <QFrame>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QtTest>

#include "../label_engine/engine_fixture.h"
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
        QCOMPARE(ui::WorkerThread::aliveCount(), 0);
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
        QString port;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            port = child<QComboBox>(w, QStringLiteral("cbPorta"))->currentText();
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        openLabelForm();
        const bool ok = driver.finish();
        QDir::setCurrent(antes);
        QVERIFY2(ok, qPrintable(driver.report()));
        QCOMPARE(port, QStringLiteral("LPT2"));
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
