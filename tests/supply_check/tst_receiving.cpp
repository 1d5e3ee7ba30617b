#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "forms_framework/sons.h"
#include "platform/ui/data_widgets.h"
#include "supply_check/leitura_itens.h"
#include "supply_fixture.h"

using namespace supply;
using platform::ui::DBGrid;

// Counting by scanning and the review of a count that differs from its order, in the two detail
// forms, worked as the clerk works them: codes typed into the scan field by a scanner (characters a
// few milliseconds apart, then Enter) or by a person, the review answered, the confirmation of an
// over-receipt signed by a user with the right. What the forms leave in the database is read back.
namespace {

const QString kCompras = QStringLiteral("F_ConferenciaFisicaRedespachoComprasDetalhe");
const QString kRedespacho = QStringLiteral("F_ConferenciaFisicaRedespachoDetalhe");
const QString kQuantidade = QStringLiteral("Quantidade Conferida");
const QString kDesfazer = QStringLiteral("<desfazer>");
const QChar kGs(0x1D);

// Milliseconds between two characters: a scanner's burst and a person typing.
constexpr int kScanner = 2;
constexpr int kDigitando = 40;

DBGrid* items(QWidget* form) {
    return child<DBGrid>(form, QStringLiteral("View_ItensOrdemCompra"));
}
QLineEdit* scanField(QWidget* form) {
    return child<TEdtLeitura>(form, QStringLiteral("edtLeitura"));
}
QString lastReading(QWidget* form) {
    return child<QLabel>(form, QStringLiteral("lblUltimaLeitura"))->text();
}

// The scan field as the clerk meets it: a click into it, then each code as the scanner (or a
// person) types it, ended by Enter (a code ending in a tab: by Tab). kDesfazer clicks "Desfazer
// leitura".
void scan(QWidget* form, const QStringList& codes, int delay) {
    QLineEdit* field = scanField(form);
    QTest::mouseClick(field, Qt::LeftButton);
    for (const QString& code : codes) {
        if (code == kDesfazer) {
            child<QPushButton>(form, QStringLiteral("B_DesfazerLeitura"))->click();
            continue;
        }
        const bool tab = code.endsWith(QLatin1Char('\t'));
        // A code read replaces what a refused one left selected. A scanner in keyboard mode types the
        // GS that separates GS1 fields as Ctrl+].
        const QStringList parts = (tab ? code.chopped(1) : code).split(kGs);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) QTest::keyClick(field, Qt::Key_BracketRight, Qt::ControlModifier, delay);
            QTest::keyClicks(field, parts.at(i), Qt::NoModifier, delay);
        }
        QTest::keyClick(field, tab ? Qt::Key_Tab : Qt::Key_Return, Qt::NoModifier, delay);
    }
}

// The counted quantities the grid shows, "|"-separated.
QString shownCounts(QWidget* form) {
    QStringList out;
    for (int r = 0; r < items(form)->model()->rowCount(); ++r) out << cellText(items(form), r, kQuantidade);
    return out.join(QLatin1Char('|'));
}

// The rows of the review as the clerk sees them: "material|ordered|before|counted|difference|colour".
QStringList reviewRows(QWidget* w) {
    auto* table = child<QTableWidget>(w, QStringLiteral("tbItens"));
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c : {0, 3, 4, 5, 6}) cells << table->item(r, c)->text();
        const QColor color = table->item(r, 0)->foreground().color();
        cells << (table->item(r, 0)->foreground().style() == Qt::NoBrush ? QStringLiteral("black")
                  : color == QColor(0xC0, 0, 0)                          ? QStringLiteral("red")
                  : color == QColor(0, 0, 0xC0)                          ? QStringLiteral("blue")
                                                                         : color.name());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

class TstReceiving : public QObject {
    Q_OBJECT

    Fixture fx;

    QString quantities(int id) {
        return fx.column(QStringLiteral("SELECT coalesce(trim_scale(quantidade_conferida)::text, '') FROM "
                                        "kavro_mat.item_conferencia_fisica_oc WHERE id_conferencia_fisica_oc "
                                        "= %1 ORDER BY codigo_material")
                             .arg(id));
    }
    QString situation(int id) {
        return fx.column(QStringLiteral("SELECT situacao FROM kavro_mat.conferencia_fisica_oc"
                                        " WHERE id_conferencia_fisica_oc = %1")
                             .arg(id));
    }
    void selectPurchase(int row) {
        DBGrid* grid = child<DBGrid>(fx.screen, QStringLiteral("View_Compras"));
        grid->setCurrentIndex(grid->model()->index(row, 0));
    }
    void conferir() { fx.button(QStringLiteral("B_Conferir"))->click(); }

    // The supplier codes of the plant's materials: a 25 kg bag of salt, a casing by the unit and in
    // boxes of 12, a carton registered by the box although it is counted by the unit, and a seal
    // that no check of the tests has.
    void supplierCodes() {
        fx.exec(QStringLiteral(
            "INSERT INTO kavro_mat.unidade_medida VALUES ('CX', 'Caixa');"
            "INSERT INTO kavro_mat.material (codigo_material, nome, codigo_unidade_medida) VALUES (504, "
            "'Lacre', 'UN');"
            "INSERT INTO kavro_mat.material_codigo_fornecedor (codigo_barras, codigo_material, "
            "codigo_unidade_medida, quantidade) VALUES"
            " ('07891234567895', 501, 'KG', 25), ('00000078910003', 501, 'KG', 1),"
            " ('07891000000014', 502, 'UN', 1), ('17891000000011', 502, 'UN', 12),"
            " ('00036000291452', 502, 'UN', 1),"
            " ('07891000000021', 503, 'CX', 1), ('07891000000038', 504, 'UN', 1)"));
    }
    // A waiting check of order `numero` with the three materials, nothing counted.
    void waitingCheck(int id, int numero,
                      const QList<std::tuple<int, double, double>>& lines = {
                          {501, 100, 0}, {502, 100, 0}, {503, 100, 0}}) {
        fx.order(numero);
        fx.items(numero, lines);
        fx.check(id, numero, QStringLiteral("A"));
        QList<QPair<int, QVariant>> counted;
        for (const auto& [material, q, r] : lines) counted << qMakePair(material, QVariant());
        fx.checkItems(id, numero, counted);
    }
    // A user who may confirm a receipt over the tolerance (or not, without the role).
    QString user(const QString& prefix, bool withRight) {
        const QString login = prefix + QLatin1Char('_') + fx.tdb->name().section(QLatin1Char('_'), -2);
        fx.exec(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT kavro_user TO %1").arg(login));
        if (withRight) fx.exec(QStringLiteral("GRANT kavro_excesso_recebimento TO %1").arg(login));
        return login;
    }

private slots:
    void cleanup() { fx.stop(); }

    // A scanner types like a keyboard: every code of the table at a scanner's speed and at a
    // person's, into the purchase detail's scan field; the grid's counts, the field's message and
    // its sounds, then the counts "Gravar" saves with the form's own statements.
    void codesCountTheirItems_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("counts");   // the grid's "Quantidade Conferida" of 501|502|503
        QTest::addColumn<QString>("message");  // what the field says after the last code
        QTest::addColumn<int>("refused");      // codes refused (each with the error sound)
        const QString gs(kGs);
        struct Case {
            const char* name;
            QStringList codes;
            QString counts;
            QString message;
            int refused;
            bool typed = true;  // also typed by a person (codes with a scanner's prefix come from scanners)
        };
        const QString notInCheck =
            QStringLiteral("O material 504 - Lacre (código 7891000000038) não faz parte desta conferência.");
        const QList<Case> cases{
            {"EAN-13 of a 25 kg bag",
             {"7891234567895"},
             "25||",
             "501 - Sal grosso: + 25 KG (Quantidade Conferida: 25)",
             0},
            {"EAN-13 read twice",
             {"7891234567895", "7891234567895"},
             "50||",
             "501 - Sal grosso: + 25 KG (Quantidade Conferida: 50)",
             0},
            {"EAN-13 ended by Tab",
             {"7891234567895\t"},
             "25||",
             "501 - Sal grosso: + 25 KG (Quantidade Conferida: 25)",
             0},
            {"EAN-8", {"78910003"}, "1||", "501 - Sal grosso: + 1 KG (Quantidade Conferida: 1)", 0},
            {"UPC-A", {"036000291452"}, "|1|", "502 - Tripa natural: + 1 UN (Quantidade Conferida: 1)", 0},
            {"GTIN-14 of the supplier's box of 12",
             {"17891000000011"},
             "|12|",
             "502 - Tripa natural: + 12 UN (Quantidade Conferida: 12)",
             0},
            {"EAN-13 with a wrong check digit",
             {"7891234567896"},
             "||",
             "O dígito verificador do código 7891234567896 não confere (deveria ser 5): leia o código "
             "novamente.",
             1},
            {"GS1-128 with FNC1: 3 boxes of 12",
             {"]C10117891000000011"
              "10LOTE7" +
              gs + "373"},
             "|36|",
             "502 - Tripa natural: + 36 UN (Quantidade Conferida: 36)",
             0},
            {"GS1-128 without FNC1: net weight",
             {"01078912345678953103025500"},
             "25,5||",
             "501 - Sal grosso: + 25,5 KG (Quantidade Conferida: 25,5)",
             0},
            {"GS1-128 from a scanner at its default settings: no prefix, no GS, a lot of letters last",
             {"01078912345678951726123110LOTE123"},
             "25||",
             "501 - Sal grosso: + 25 KG (Quantidade Conferida: 25)",
             0},
            {"GS1-128 as printed after the scanner's prefix",
             {"]C1(02)17891000000011(37)3"},
             "|36|",
             "502 - Tripa natural: + 36 UN (Quantidade Conferida: 36)",
             0,
             false},
            {"GS1-128 with an identifier GS1 does not define",
             {"]C10107891234567895"
              "3170001500"},
             "||",
             "O código GS1 tem o identificador de aplicação (3170), que não existe.",
             1,
             false},
            {"GS1-128 with an expiry date that does not exist",
             {"]C1010789123456789517261331"
              "10LOTE"},
             "||",
             "No código GS1 o identificador (17) tem a data '261331', que não existe (AAMMDD; dia 00: o fim do "
             "mês).",
             1,
             false},
            {"GS1-128 typed as printed",
             {"(01)07891234567895(10)L1(3102)001250"},
             "12,5||",
             "501 - Sal grosso: + 12,5 KG (Quantidade Conferida: 12,5)",
             0},
            {"GS1-128 with a wrong check digit",
             {"(01)07891234567896(37)2"},
             "||",
             "O dígito verificador do código 07891234567896 não confere (deveria ser 5): leia o código "
             "novamente.",
             1},
            {"unknown code",
             {"7891000000090"},
             "||",
             "O código 7891000000090 não está cadastrado para nenhum material.",
             1},
            {"material not in this check", {"7891000000038"}, "||", notInCheck, 1},
            {"code in another unit",
             {"7891000000021"},
             "||",
             "O código 7891000000021 conta 1 CX, mas o material 503 - Caixa de papelão é conferido em UN.",
             1},
            {"net weight of a material counted by the unit",
             {"(01)07891000000014(3103)001500"},
             "||",
             "O código 07891000000014 conta 1,5 KG, mas o material 502 - Tripa natural é conferido em UN.",
             1},
            {"box label",
             {"(2)502(Q)10(C)CX000042"},
             "|10|",
             "502 - Tripa natural: + 10 UN (Quantidade Conferida: 10)",
             0},
            {"box label read with the Code 128 prefix",
             {"]C0(2)502(Q)10(C)CX000042"},
             "|10|",
             "502 - Tripa natural: + 10 UN (Quantidade Conferida: 10)",
             0,
             false},
            {"box label read with the QR prefix, then without it",
             {"]Q1(2)502(Q)10(C)CX000042", "(2)502(Q)10(C)CX000042"},
             "|10|",
             "A caixa CX000042 já foi lida nesta conferência.",
             1,
             false},
            {"repeated box label",
             {"(2)502(Q)10(C)CX000042", "(2)502(Q)10(C)CX000042"},
             "|10|",
             "A caixa CX000042 já foi lida nesta conferência.",
             1},
            {"another box of the same material",
             {"(2)502(Q)10(C)CX000042", "(2)502(Q)10(C)CX000043"},
             "|20|",
             "502 - Tripa natural: + 10 UN (Quantidade Conferida: 20)",
             0},
            {"box label of a material not in this check",
             {"(2)504(Q)1(C)CX000044"},
             "||",
             "O material 504 da etiqueta (2)504(Q)1(C)CX000044 não faz parte desta conferência.",
             1},
            {"not a code",
             {"ABC-1"},
             "||",
             "'ABC-1' não é um código de barras conhecido: nem EAN/GTIN, nem GS1-128, nem etiqueta de caixa.",
             1},
            {"a refused code, then a good one",
             {"7891000000038", "7891234567895"},
             "25||",
             "501 - Sal grosso: + 25 KG (Quantidade Conferida: 25)",
             1},
            {"undo takes back the last reading",
             {"7891234567895", "(2)502(Q)10(C)CX000042", kDesfazer},
             "25||",
             "Leitura desfeita: 502 - Tripa natural: - 10 UN (Quantidade Conferida: 0)",
             0},
            {"a box taken back can be read again",
             {"(2)502(Q)10(C)CX000042", kDesfazer, "(2)502(Q)10(C)CX000042"},
             "|10|",
             "502 - Tripa natural: + 10 UN (Quantidade Conferida: 10)",
             0},
        };
        for (const Case& c : cases)
            for (const auto& [speed, delay] :
                 {std::pair{"scanner", kScanner}, std::pair{"typed", kDigitando}})
                if (delay == kScanner || c.typed)
                    QTest::newRow(
                        qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(c.name), QLatin1String(speed))))
                        << c.codes << delay << c.counts << c.message << c.refused;
    }
    void codesCountTheirItems() {
        QFETCH(QStringList, codes);
        QFETCH(int, delay);
        QFETCH(QString, counts);
        QFETCH(QString, message);
        QFETCH(int, refused);
        fx.start();
        supplierCodes();
        waitingCheck(9301, 301);
        fx.openScreen();
        const int errorsBefore = SonsTocados(TSom::Erro);
        const int readingsBefore = SonsTocados(TSom::Leitura);
        QString shown, said, selected, kept;
        bool focused = false, tinted = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            scan(w, codes, delay);
            w->grab().save(screenshotPath(QStringLiteral("leitura_compras.png")));
            shown = shownCounts(w);
            said = lastReading(w);
            focused = QApplication::focusWidget() == scanField(w);
            selected = scanField(w)->selectedText();
            kept = scanField(w)->text();
            // the row of the last reading is current and tinted
            const int row = items(w)->currentIndex().row();
            tinted = items(w)->hookColor(row, 0).has_value();
            typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Documento")), QStringLiteral("555"));
            typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Serie")), QStringLiteral("1"));
            child<QToolButton>(w, QStringLiteral("B_Gravar"))->click();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(shown, counts);
        QCOMPARE(said, message);
        QCOMPARE(SonsTocados(TSom::Erro) - errorsBefore, refused);
        // each code counted sounded once
        QCOMPARE(SonsTocados(TSom::Leitura) - readingsBefore,
                 int(codes.size() - codes.count(kDesfazer)) - refused);
        QVERIFY(focused);  // the field keeps the focus from one code to the next
        const bool lastRefused = refused > 0 && !message.contains(QLatin1String("Quantidade Conferida:"));
        // a refused code stays, selected, for the next reading to replace; a counted one is gone
        QCOMPARE(kept, lastRefused ? selected : QString());
        if (lastRefused) QVERIFY(!kept.isEmpty());
        if (!lastRefused && !message.startsWith(QLatin1String("Leitura desfeita"))) QVERIFY(tinted);
        // "Gravar" wrote the counts as typed counts are written
        QString stored = counts;
        stored.replace(QLatin1Char(','), QLatin1Char('.')).replace(QLatin1Char('|'), QLatin1Char(','));
        QCOMPARE(quantities(9301), stored);
    }

    // Esc takes back a code being typed into the field (the form stays open, nothing is counted);
    // the field keeps the focus.
    void escClearsACodeBeingRead() {
        fx.start();
        supplierCodes();
        waitingCheck(9306, 306);
        fx.openScreen();
        QString left, counts;
        bool open = false, focused = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            QLineEdit* field = scanField(w);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, QStringLiteral("78912345"), Qt::NoModifier, kDigitando);
            QTest::keyClick(field, Qt::Key_Escape);
            left = field->text();
            QTest::keyClicks(field, QStringLiteral("7891234567895"), Qt::NoModifier, kScanner);
            QTest::keyClick(field, Qt::Key_Return);
            open = w->isVisible();
            focused = QApplication::focusWidget() == field;
            counts = shownCounts(w);
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(left, QString());
        QVERIFY(open);
        QVERIFY(focused);
        QCOMPARE(counts, QStringLiteral("25||"));  // the code read after Esc is whole
    }

    // A code of thousands of characters (a scanner repeating, a cable fault) is refused with a
    // message that quotes a readable part of it: the form keeps its width, nothing is counted and
    // the code stays in the field, selected.
    void aLongCodeIsQuotedInPart() {
        fx.start();
        supplierCodes();
        waitingCheck(9307, 307);
        fx.openScreen();
        const QString longCode = QStringLiteral("7891234567895").repeated(385);
        int widthBefore = 0, widthAfter = 0;
        QString said, kept, counts;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            widthBefore = w->width();
            QLineEdit* field = scanField(w);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, longCode);
            QTest::keyClick(field, Qt::Key_Return);
            QCoreApplication::processEvents();  // the layout takes the message in
            widthAfter = w->width();
            said = lastReading(w);
            kept = field->selectedText();
            counts = shownCounts(w);
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(widthAfter, widthBefore);
        QCOMPARE(said, QStringLiteral("'78912345678957891234567895789123") + QChar(0x2026) +
                           QStringLiteral("34567895 (5.005 caracteres)' não é um código de barras conhecido: nem "
                                          "EAN/GTIN, nem GS1-128, nem etiqueta de caixa."));
        QCOMPARE(kept, longCode);
        QCOMPARE(counts, QStringLiteral("||"));
    }

    // The redispatch detail counts by scanning too, and its "Sair" saves what was read.
    void redispatchCountsByScanning() {
        fx.start();
        supplierCodes();
        fx.order(201, {{"redespacho", "1"}});
        fx.items(201, {{501, 50, 0}, {502, 24, 0}});
        fx.openScreen();
        fx.clickTab(1);
        ModalDriver driver;
        driver.form(kRedespacho, [&](QWidget* w) {
            scan(w, {"7891234567895", "(2)502(Q)12(C)MT00000007"}, kScanner);
            child<QToolButton>(w, QStringLiteral("B_Sair"))->click();
        });
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(
            fx.column(QStringLiteral("SELECT string_agg(trim_scale(quantidade_conferida)::text, ',' ORDER BY"
                                     " codigo_material) FROM kavro_mat.ordem_compra_redespacho"
                                     " WHERE numero_ordem_compra = 201")),
            QStringLiteral("25,12"));
    }

    // Readings are taken only while the quantities can be typed: a closed check takes none, and
    // after "Reabrir" it takes them again.
    void closedCheckTakesNoReadings() {
        fx.start();
        supplierCodes();
        waitingCheck(9305, 305);
        fx.exec(QStringLiteral(
            "UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'F', numero_nota_entrada = 1,"
            " serie = '1' WHERE id_conferencia_fisica_oc = 9305"));
        fx.exec(
            QStringLiteral("UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = 100"
                           " WHERE id_conferencia_fisica_oc = 9305"));
        fx.openScreen();
        fx.setBox(QStringLiteral("CkB_ConferenciaFisicaCompra"), true);
        fx.button(QStringLiteral("B_Localiza"))->click();
        bool closedTakes = true, reopenedTakes = false;
        QString counts;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            closedTakes = scanField(w)->isEnabled();
            child<QToolButton>(w, QStringLiteral("B_Conferir"))->click();  // "Reabrir"
        });
        driver.form(kCompras, [&](QWidget* w) {
            reopenedTakes = scanField(w)->isEnabled();
            scan(w, {"7891234567895"}, kScanner);
            counts = shownCounts(w);
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(!closedTakes);
        QVERIFY(reopenedTakes);
        QCOMPARE(counts, QStringLiteral("125|100|100"));
    }

    // Counts read by the scanner are written with the same protection as typed ones: when another
    // user changed the check meanwhile, nothing is written, the clerk is told and sees the check as
    // it now stands, and the readings of the earlier count are forgotten.
    void scannedCountsMeetAnotherUsersChange() {
        fx.start();
        supplierCodes();
        waitingCheck(9302, 302);
        fx.openScreen();
        QString afterRefresh;
        bool undoOffered = true;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            scan(w, {"7891234567895"}, kScanner);
            fx.exec(
                QStringLiteral("UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = 7"
                               " WHERE id_conferencia_fisica_oc = 9302 AND codigo_material = 501"));
            typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Documento")), QStringLiteral("555"));
            typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Serie")), QStringLiteral("1"));
            child<QToolButton>(w, QStringLiteral("B_Gravar"))->click();
        });
        driver.box();
        driver.form(kCompras, [&](QWidget* w) {
            afterRefresh = shownCounts(w);
            undoOffered = child<QPushButton>(w, QStringLiteral("B_DesfazerLeitura"))->isEnabled();
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{"Aviso|2|Outro usuário alterou esta conferência. Os dados foram "
                                           "atualizados; confira e repita a operação."});
        QCOMPARE(afterRefresh, QStringLiteral("7||"));
        QVERIFY(!undoOffered);
        QCOMPARE(quantities(9302), QStringLiteral("7,,"));
    }

    // "Fechar" on a count that differs from what is still to receive: one review with every item
    // (short in red, exact in black, over in blue); "Recontar" goes back with nothing written;
    // an over-receipt beyond the company's tolerance closes only when a user with the right signs
    // in with it, which the database records with that user and its time.
    void reviewOfACountThatDiffers_data() {
        QTest::addColumn<bool>("redispatch");
        QTest::addColumn<QString>("tolerance");   // the company's receiving tolerance; empty: none set
        QTest::addColumn<QString>("answer");      // "recount", "confirm", or the user who confirms
        QTest::addColumn<bool>("authorization");  // the review asks for a user with the right
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("closed");    // the check's (or redispatch's) situation afterwards
        QTest::addColumn<QString>("recorded");  // confirmations: material:counted:tolerance:user
        const QString clerk = QStringLiteral("<clerk>"), chief = QStringLiteral("<chief>"),
                      other = QStringLiteral("<other>");
        const QString noRight = QStringLiteral(
            "Aviso|2|O usuário %1 não tem permissão para confirmar recebimento acima da tolerância.");
        QTest::newRow("recount") << false << ""
                                 << "recount" << true << QStringList{} << "A"
                                 << "";
        QTest::newRow("over the tolerance, confirmed by a user with the right")
            << false << "" << chief << true << QStringList{} << "F"
            << "503:13:0:" + chief;
        QTest::newRow("over the tolerance, the clerk has no right")
            << false << "10" << clerk << true << QStringList{noRight.arg(clerk)} << "A"
            << "";
        QTest::newRow("over the tolerance, a user without the right")
            << false << "10" << other << true << QStringList{noRight.arg(other)} << "A"
            << "";
        QTest::newRow("over within the tolerance") << false << "30"
                                                   << "confirm" << false << QStringList{} << "F"
                                                   << "";
        QTest::newRow("redispatch over the tolerance, confirmed")
            << true << "5" << chief << true << QStringList{} << "F"
            << "503:13:5:" + chief;
        QTest::newRow("redispatch recounted") << true << "5"
                                              << "recount" << true << QStringList{} << "P"
                                              << "";
    }
    void reviewOfACountThatDiffers() {
        QFETCH(bool, redispatch);
        QFETCH(QString, tolerance);
        QFETCH(QString, answer);
        QFETCH(bool, authorization);
        QFETCH(QStringList, warnings);
        QFETCH(QString, closed);
        QFETCH(QString, recorded);
        // signed in as a clerk of company 1, who has no right to confirm an over-receipt
        fx.start(1, {}, {}, {1});
        const QString clerk = fx.hostScalar(QStringLiteral("SELECT session_user")).toString();
        const QString chief = user(QStringLiteral("chefe"), true);
        const QString other = user(QStringLiteral("outro"), false);
        const auto who = [&](QString s) {
            return s.replace(QStringLiteral("<clerk>"), clerk)
                .replace(QStringLiteral("<chief>"), chief)
                .replace(QStringLiteral("<other>"), other);
        };
        answer = who(answer);
        recorded = who(recorded);
        for (QString& w : warnings) w = who(w);
        if (!tolerance.isEmpty())
            fx.exec(
                QStringLiteral("INSERT INTO kavro_mat.parametro_recebimento VALUES (1, %1)").arg(tolerance));
        // a partial receipt: 4 of 14 received before, 10 still to come
        const QList<std::tuple<int, double, double>> lines{{501, 14, 4}, {502, 4, 0}, {503, 10, 0}};
        if (redispatch) {
            fx.order(201, {{"redespacho", "1"}});
            fx.items(201, lines);
        } else {
            waitingCheck(9303, 303, lines);
        }
        fx.openScreen();
        if (redispatch) fx.clickTab(1);
        const QString form = redispatch ? kRedespacho : kCompras;
        QStringList review;
        bool asked = false, stillOpen = false;
        QString counts;
        ModalDriver driver;
        driver.form(form, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("8"));   // short by 2
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("4"));   // exact
            typeIntoCell(items(w), 2, kQuantidade, QStringLiteral("13"));  // over by 30%
            if (!redispatch) {
                typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Documento")), QStringLiteral("555"));
                typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Serie")), QStringLiteral("1"));
            }
            child<QToolButton>(w, QStringLiteral("B_Conferir"))->click();
        });
        driver.form(kRevisao, [&](QWidget* w) {
            review = reviewRows(w);
            asked = child<QWidget>(w, QStringLiteral("pnlAutorizacao"))->isVisible();
            w->grab().save(screenshotPath(QStringLiteral("revisao_conferencia.png")));
            if (answer == QLatin1String("recount")) {
                child<QPushButton>(w, QStringLiteral("B_Recontar"))->click();
                return;
            }
            if (answer != QLatin1String("confirm")) {
                typeInto(child<QLineEdit>(w, QStringLiteral("edtUsuario")), answer);
                typeInto(child<QLineEdit>(w, QStringLiteral("edtSenha")), QStringLiteral("senha"));
            }
            child<QPushButton>(w, QStringLiteral("B_Confirmar"))->click();
        });
        for (int i = 0; i < warnings.size(); ++i) driver.box();
        if (!warnings.isEmpty())  // the review stays open: the clerk recounts
            driver.form(kRevisao,
                        [&](QWidget* w) { child<QPushButton>(w, QStringLiteral("B_Recontar"))->click(); });
        if (closed != QLatin1String("F"))
            driver.form(form, [&](QWidget* w) {
                stillOpen = w->isVisible();
                counts = shownCounts(w);
                w->close();
            });
        if (!redispatch) selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(review, (QStringList{"501|14|4|8|-2|red", "502|4|0|4|0|black", "503|10|0|13|+3|blue"}));
        QCOMPARE(asked, authorization);
        QCOMPARE(driver.boxes, warnings);
        if (closed != QLatin1String("F")) {
            QVERIFY(stillOpen);
            QCOMPARE(counts, QStringLiteral("8|4|13"));  // what was typed is still there
        }
        if (redispatch) {
            QCOMPARE(fx.column(QStringLiteral(
                         "SELECT coalesce(situacao_redespacho, 'P') FROM kavro_mat.ordem_compra"
                         " WHERE numero_ordem_compra = 201")),
                     closed);
        } else {
            QCOMPARE(situation(9303), closed);
            QCOMPARE(quantities(9303),
                     closed == QLatin1String("F") ? QStringLiteral("8,4,13") : QStringLiteral(",,"));
        }
        QCOMPARE(fx.column(QStringLiteral(
                     "SELECT codigo_material || ':' || trim_scale(quantidade_conferida) || ':' ||"
                     " trim_scale(tolerancia_excesso) || ':' || usuario FROM kavro_mat.recebimento_excesso")),
                 recorded);
        if (!recorded.isEmpty()) {
            // at the server's time, for the order (and check) reviewed
            const QString where =
                QStringLiteral(
                    "SELECT data_confirmacao::date = current_date AND numero_ordem_compra = %1"
                    " AND id_conferencia_fisica_oc IS NOT DISTINCT FROM %2"
                    " FROM kavro_mat.recebimento_excesso")
                    .arg(redispatch ? 201 : 303)
                    .arg(redispatch ? QStringLiteral("NULL") : QStringLiteral("9303"));
            QCOMPARE(fx.column(where), QStringLiteral("true"));
        }
    }

    // A count that agrees with the order closes as before, without a review; so does a
    // redispatch with nothing counted (no review of an empty count).
    void countThatAgreesClosesWithoutReview_data() {
        QTest::addColumn<bool>("redispatch");
        QTest::newRow("purchase check") << false;
        QTest::newRow("redispatch with nothing counted") << true;
    }
    void countThatAgreesClosesWithoutReview() {
        QFETCH(bool, redispatch);
        fx.start();
        supplierCodes();
        if (redispatch) {
            fx.order(201, {{"redespacho", "1"}});
            fx.items(201, {{501, 25, 0}});
        } else {
            waitingCheck(9304, 304, {{501, 25, 0}, {502, 12, 0}});
        }
        fx.openScreen();
        if (redispatch) fx.clickTab(1);
        ModalDriver driver;
        driver.form(redispatch ? kRedespacho : kCompras, [&](QWidget* w) {
            if (!redispatch) {
                scan(w, {"7891234567895", "17891000000011"}, kScanner);
                typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Documento")), QStringLiteral("555"));
                typeInto(child<QLineEdit>(w, QStringLiteral("Edt_Serie")), QStringLiteral("1"));
            }
            child<QToolButton>(w, QStringLiteral("B_Conferir"))->click();
        });
        if (!redispatch) selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        if (redispatch)
            QCOMPARE(fx.column(QStringLiteral("SELECT situacao_redespacho FROM kavro_mat.ordem_compra"
                                              " WHERE numero_ordem_compra = 201")),
                     QStringLiteral("F"));
        else
            QCOMPARE(situation(9304), QStringLiteral("F"));
    }
};

QTEST_MAIN(TstReceiving)
#include "tst_receiving.moc"
