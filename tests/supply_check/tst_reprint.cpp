#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "../label_engine/engine_fixture.h"
#include "host_interface/shared_routines.h"

// The second copy of a printed box's label ("Segunda via") from the label printing form, as the
// clerk asks for it: the box chosen in the print queue, typed, or read from its label, and a reason.
// The label reaches a loopback printer; the box keeps its number, its entry lot (when it has one) is
// marked as reprinted, and the second copy is recorded with its reason, workstation and box.

using namespace supply;
using engine::runsEnded;
using platform::ui::DBGrid;

namespace {

const QString kForm = QStringLiteral("F_ConferenciaFisicaRedespachoImprimeEtiqueta");
const QString kSegundaVia = QStringLiteral("F_SegundaVia");

// A layout that prints the box number in its barcode, so that a box can be told from another.
const QString kLayoutSql = QStringLiteral(
    "SELECT :CODIGO_PRODUTO AS PRODUTO,"
    " concat('(2)', :CODIGO_PRODUTO, '(Q)', :QUANTIDADE, '(C)', :NUMERO_CAIXA) AS codigo_barras"
    " FROM kavro.dual WHERE :QUANTIDADE > 0");

DBGrid* items(QWidget* w) {
    return child<DBGrid>(w, QStringLiteral("grd_RecepcaoFisicaMaterial"));
}

// The rows of the print queue panel: "material|label|box|situation".
QStringList queueRows(QWidget* w) {
    auto* fila = child<QTreeWidget>(w, QStringLiteral("tvFilaImpressao"));
    QStringList out;
    for (int i = 0; i < fila->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = fila->topLevelItem(i);
        out << it->text(0) + QLatin1Char('|') + it->text(1) + QLatin1Char('|') + it->text(2) +
                   QLatin1Char('|') + it->text(3).section(QLatin1Char(':'), 0, 0);
    }
    return out;
}

}  // namespace

class TstReprint : public QObject {
    Q_OBJECT

    engine::EngineFixture f;
    std::unique_ptr<PrinterListener> printer;

    // A closed check of order 101 whose salt (501, 10 kg) is labelled in one box of 10.
    void plant() {
        f.exec(QStringLiteral(
            "INSERT INTO kavro_pcp.linha_producao (id_linha_producao, codigo_empresa, codigo_fabrica)"
            " VALUES (0, 1, '3');"
            "INSERT INTO kavro_pcp.parametro_numero_etiqueta VALUES (1, '''CX''000000', 0);"
            "INSERT INTO kavro_mat.material_saida_codbarras (codigo_material, codigo_empresa, "
            "tipo_codigo_barra)"
            " VALUES (501, 1, 1), (502, 1, 1);"
            "SELECT setval('kavro_pcp.sq_numero_caixa', 41)"));
        f.order(101);
        f.items(101, {{501, 10, 0}, {502, 4, 0}});
        f.check(9001, 101, QStringLiteral("F"), {{"numero_nota_entrada", "555"}, {"serie", "'1'"}});
        f.checkItems(9001, 101, {{501, 10}, {502, 4}});
        f.templateLayout(50, kLayoutSql, QStringLiteral("<<PRODUTO>>|<<CODIGO_BARRAS>>"));
        f.exec(QStringLiteral("INSERT INTO kavro_mat.parametro_materiais VALUES (1, 50)"));
    }
    QStringList printed() {
        QStringList out;
        for (const QByteArray& job : printer->jobs()) out << QString::fromUtf8(job).trimmed();
        return out;
    }
    // The clerk prints the salt's label: 10 pieces a box, one label, to the loopback printer.
    void printTheBox(QWidget* w) {
        typeIntoCell(items(w), 0, QStringLiteral("Peças"), QStringLiteral("10"));
        DBGrid* grid = items(w);
        grid->setCurrentIndex(grid->model()->index(0, columnOf(grid, QStringLiteral("Imprimir"))));
        QTest::keyClick(grid, Qt::Key_Space);
        child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
        child<QToolButton>(w, QStringLiteral("B_Imprimir"))->click();
    }
    QString stationRow(const QString& lot) const {
        return lot + QLatin1Char(':') + QStringLiteral("1:%1:CX000042").arg(NomeEstacao());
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

    // The box is chosen in the queue, typed, or read from its label in a later opening of the form
    // (whose queue does not know it); the printer takes the second copy or refuses it; the box has
    // an entry lot or, as the label form's boxes, none.
    void secondCopyOfAPrintedBox_data() {
        QTest::addColumn<QString>("how");  // "queue", "typed", "label", "prefixed label"
        QTest::addColumn<bool>("printerOk");
        QTest::addColumn<bool>("lot");       // the box has an entry lot (id 88)
        QTest::addColumn<QString>("queue");  // the second copy's row in the queue
        QTest::addColumn<QString>("mark");   // segunda_via of the entry lot afterwards
        const QString printedRow = QStringLiteral("501 - Sal grosso (segunda via)|1 de 1|CX000042|Impressa");
        QTest::newRow("chosen in the queue") << "queue" << true << false << printedRow << "";
        QTest::newRow("typed, the box has an entry lot") << "typed" << true << true << printedRow << "1";
        QTest::newRow("read from its label in a later opening")
            << "label" << true << true << printedRow << "1";
        // a scanner set to send its symbology prefix: "]C0" before the Code 128 of the label
        QTest::newRow("read from its label with the scanner's prefix in a later opening")
            << "prefixed label" << true << true << printedRow << "1";
        QTest::newRow("the printer refuses the second copy")
            << "queue" << false << true << "501 - Sal grosso (segunda via)|1 de 1|CX000042|Cancelada"
            << "0";
    }
    void secondCopyOfAPrintedBox() {
        QFETCH(QString, how);
        QFETCH(bool, printerOk);
        QFETCH(bool, lot);
        QFETCH(QString, queue);
        QFETCH(QString, mark);
        const bool label = how.endsWith(QLatin1String("label"));
        REQUIRE_BENCH(*printer);
        plant();
        if (lot)
            f.exec(QStringLiteral(
                "INSERT INTO kavro_pcp.lote_entrada (id_lote_entrada, numero_caixa, segunda_via)"
                " VALUES (88, 'CX000042', 0), (89, 'CX000043', 0)"));
        f.openScreen();
        QStringList rows;
        QString boxes;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) { printTheBox(w); });
        driver.box(QMessageBox::Yes).box();  // "Deseja enviar ...?", "Impressão enviada!"
        driver.form(kForm, [&](QWidget* w) {
            // the first label is out before the clerk asks for its second copy
            if (!printer->waitForJobs(1, 10000) || !runsEnded())
                throw std::runtime_error("the label did not print");
            // ... and the queue shows its box, as the clerk sees it before choosing it
            waitUntil(
                [&] {
                    const QStringList now = queueRows(w);
                    return !now.isEmpty() && now.constFirst().endsWith(QLatin1String("Impressa"));
                },
                10000);
            if (!printerOk) printer->setRefuse(true);
            if (label) {
                child<QToolButton>(w, QStringLiteral("B_Sair"))->click();  // the box's label is read later
                return;
            }
            auto* fila = child<QTreeWidget>(w, QStringLiteral("tvFilaImpressao"));
            if (how == QLatin1String("queue")) {
                const QRect row = fila->visualItemRect(fila->topLevelItem(0));
                QTest::mouseClick(fila->viewport(), Qt::LeftButton, {}, row.center());
            }
            child<QPushButton>(w, QStringLiteral("B_SegundaVia"))->click();
        });
        auto secondCopy = [&](QWidget* w) {
            auto* caixa = child<QLineEdit>(w, QStringLiteral("edtCaixa"));
            if (how == QLatin1String("typed")) QTest::keyClicks(caixa, QStringLiteral("CX000042"));
            if (label) {
                const QString prefix = how == QLatin1String("prefixed label") ? QStringLiteral("]C0") : QString();
                QTest::keyClicks(caixa, prefix + QStringLiteral("(2)501(Q)10(C)CX000042"), Qt::NoModifier, 2);
                QTest::keyClick(caixa, Qt::Key_Return);
            }
            auto* motivo = child<QComboBox>(w, QStringLiteral("cbMotivo"));
            QTest::keyClick(motivo, Qt::Key_Down);  // "ETIQUETA DANIFICADA"
            child<QPushButton>(w, QStringLiteral("B_Reimprimir"))->click();
        };
        if (!label) driver.form(kSegundaVia, secondCopy);
        const auto look = [&](QWidget* w) {
            if (!runsEnded()) throw std::runtime_error("the second copy's run did not end");
            // the run's last report reaches the queue after the run: its outcome, not a state on the way
            waitUntil(
                [&] {
                    const QStringList now = queueRows(w);
                    return now.size() == (label ? 1 : 2) &&
                           !now.constLast().endsWith(QLatin1String("Aguardando")) &&
                           !now.constLast().endsWith(QLatin1String("Imprimindo"));
                },
                10000);
            rows = queueRows(w);
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        };
        if (!printerOk)
            driver.form(QStringLiteral("F_MensagemPadrao"),
                        [](QWidget* w) { child<QPushButton>(w, QStringLiteral("btnOk"))->click(); });
        if (!label) driver.form(kForm, look);
        f.button(QStringLiteral("B_ImprimirEtiqueta"))->click();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        if (label) {
            // another opening of the form: its queue is empty, the box is read from its label
            ModalDriver later;
            later.form(kForm, [&](QWidget* w) {
                child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
                child<QPushButton>(w, QStringLiteral("B_SegundaVia"))->click();
            });
            later.form(kSegundaVia, secondCopy);
            later.form(kForm, look);
            f.button(QStringLiteral("B_ImprimirEtiqueta"))->click();
            QVERIFY2(later.finish(), qPrintable(later.report()));
        }
        QCOMPARE(rows.constLast(), queue);
        if (printerOk) {
            QVERIFY(printer->waitForJobs(2, 10000));
            // the same label again, with its own box number
            QCOMPARE(printed(), (QStringList{"501|(2)501(Q)10(C)CX000042", "501|(2)501(Q)10(C)CX000042"}));
        } else {
            QCOMPARE(printed(), QStringList{"501|(2)501(Q)10(C)CX000042"});
        }
        // no box number was drawn for the second copy
        QCOMPARE(f.scalar(QStringLiteral("SELECT last_value FROM kavro_pcp.sq_numero_caixa")).toInt(), 42);
        QCOMPARE(f.column(QStringLiteral(
                     "SELECT segunda_via FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = 88")),
                 mark);
        // the other box's lot is untouched
        if (lot)
            QCOMPARE(f.column(QStringLiteral(
                         "SELECT segunda_via FROM kavro_pcp.lote_entrada WHERE id_lote_entrada = 89")),
                     QStringLiteral("0"));
        // one record of the second copy (kept when the print failed): lot, reason, workstation, box
        QCOMPARE(
            f.column(QStringLiteral(
                "SELECT coalesce(id_lote_entrada::text, '') || ':' || id_motivo_segunda_via || ':' || estacao"
                " || ':' || numero_caixa FROM kavro_pcp.segunda_via")),
            stationRow(lot ? QStringLiteral("88") : QString()));
    }

    // What cannot be printed again is refused in the dialog, which stays open: a box this form did
    // not print and that is not read from its label, and a second copy without a reason.
    void secondCopyRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("reason");
        QTest::addColumn<QString>("warning");
        QTest::newRow("box not printed here")
            << "CX000099" << true
            << "A caixa CX000099 não foi impressa nesta tela: leia a etiqueta "
               "da caixa para imprimir a segunda via.";
        QTest::newRow("no reason chosen")
            << "(2)501(Q)10(C)CX000042" << false << "Escolha o motivo da segunda via.";
        QTest::newRow("box label of another check's material")
            << "(2)503(Q)2(C)CX000050" << true
            << "O material 503 da caixa CX000050 não está nesta conferência.";
        QTest::newRow("box label read with the scanner's prefix, of another check's material")
            << "]C0(2)503(Q)2(C)CX000050" << true << "O material 503 da caixa CX000050 não está nesta conferência.";
        QTest::newRow("a long text")
            << "CX" + QString(4998, QLatin1Char('9')) << true
            << "A caixa CX" + QString(30, QLatin1Char('9')) + QChar(0x2026) + QString(8, QLatin1Char('9')) +
                   " (5.000 caracteres) não foi impressa nesta tela: leia a etiqueta da caixa para imprimir a "
                   "segunda via.";
        QTest::newRow("label without a box number")
            << "(2)501(Q)10" << true
            << "A etiqueta lida não traz o número da caixa: digite o número da caixa.";
    }
    void secondCopyRefused() {
        QFETCH(QString, box);
        QFETCH(bool, reason);
        QFETCH(QString, warning);
        plant();
        f.openScreen();
        bool stillOpen = false;
        ModalDriver driver;
        driver.form(kForm, [&](QWidget* w) {
            child<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(printer->deviceUri());
            child<QPushButton>(w, QStringLiteral("B_SegundaVia"))->click();
        });
        driver.form(kSegundaVia, [&](QWidget* w) {
            QTest::keyClicks(child<QLineEdit>(w, QStringLiteral("edtCaixa")), box);
            if (reason) QTest::keyClick(child<QComboBox>(w, QStringLiteral("cbMotivo")), Qt::Key_Down);
            child<QPushButton>(w, QStringLiteral("B_Reimprimir"))->click();
        });
        driver.box();
        driver.form(kSegundaVia, [&](QWidget* w) {
            stillOpen = w->isVisible();
            child<QPushButton>(w, QStringLiteral("B_Cancelar"))->click();
        });
        driver.form(kForm, [&](QWidget* w) { child<QToolButton>(w, QStringLiteral("B_Sair"))->click(); });
        f.button(QStringLiteral("B_ImprimirEtiqueta"))->click();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{"Aviso|2|" + warning});
        QVERIFY(stillOpen);
        QCOMPARE(f.column(QStringLiteral("SELECT count(*) FROM kavro_pcp.segunda_via")), QStringLiteral("0"));
        QCOMPARE(printer->connectionCount(), 0);
    }
};

QTEST_MAIN(TstReprint)
#include "tst_reprint.moc"
