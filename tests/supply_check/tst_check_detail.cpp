/*
 * Runs the purchase and redispatch detail windows through scripted modal steps and compares what
 * they stored with the expected rows. A test fills the database through the fixture, opens the
 * list screen and queues its steps on a ModalDriver before opening a detail form, because the
 * opening click does not return until that form has closed. The step lambdas put what they see
 * into locals captured by reference, and the assertions follow once finish() has confirmed that
 * the script ran. Stored state is mostly compared as "|"-joined or comma-joined text from the row
 * helpers, so a change to their format touches many expected values. The number locale and the
 * fixture are shared state, which cleanup() resets between tests.
 */
#include <QLabel>
#include <QScopeGuard>

#include "platform/db/value.h"
#include "platform/ui/data_widgets.h"
#include "supply_check/conferencia_fisica_redespacho_compras_detalhe.h"
#include "supply_check/conferencia_fisica_redespacho_detalhe.h"
#include "supply_fixture.h"

using namespace supply;
using platform::ui::DBGrid;

// The two detail forms of the check screen, opened by "Conferir" (or a double click) on the
// screen's lists and worked as the receiving clerk works them: quantities typed into the grid,
// document and series typed into their edits, "Fechar", "Reabrir", "Gravar" and "Sair" clicked,
// warnings answered. What they leave in the database is read back afterwards; what must hold while
// a form is still open is read from inside its modal loop.
namespace {

// Object names by which the driver's steps recognise the window in front. The redispatch test also
// compares kRedespacho with objectName() of the active modal widget, so renaming a form breaks the
// steps waiting for it.
const QString kCompras = QStringLiteral("F_ConferenciaFisicaRedespachoComprasDetalhe");
const QString kRedespacho = QStringLiteral("F_ConferenciaFisicaRedespachoDetalhe");
// Title of the grid column. The helpers turn it into a position with columnOf(), so moving the
// column does not disturb the tests but rewording its title does.
const QString kQuantidade = QStringLiteral("Quantidade Conferida");
// The complete text under which the driver records this message box in `boxes`. Comparisons are
// exact, so the leading parts and the punctuation count as much as the sentence.
const QString kNoQuantity =
    QStringLiteral("Aviso|2|Atenção! Nenhuma \"Quantidade Conferida\" foi informada!");
// A closing made by somebody else before the test.
const QString kOldClosing = QStringLiteral("TIMESTAMP '2024-01-31 00:00:00'");

// The grid carries the same object name in both detail forms, which lets the tests that run on
// either form share one lambda.
DBGrid* items(QWidget* form) {
    return child<DBGrid>(form, QStringLiteral("View_ItensOrdemCompra"));
}
// Finds a toolbar button by object name. "B_Conferir" has a changing caption: it closes an open
// check and reopens a closed one, so pressing it means whichever of the two the form offers at
// that moment.
QToolButton* button(QWidget* form, const char* name) {
    return child<QToolButton>(form, QLatin1String(name));
}
// Used for the document and series edits of the purchase form. Tests that run on both forms skip
// these edits when the row is a redispatch.
QLineEdit* edit(QWidget* form, const char* name) {
    return child<QLineEdit>(form, QLatin1String(name));
}
// Looks the column up afresh at each call, so it shows the form's present state. The reference
// points into the grid and must not be kept after the form has closed.
platform::ui::GridColumn& quantityColumn(QWidget* form) {
    return items(form)->column(columnOf(items(form), kQuantidade));
}

// The look and state of the form's toolbar and quantity column: "caption|enabled|editable".
QString formState(QWidget* form) {
    // The caption keeps the ampersand of its shortcut: an open check reads
    // "&Fechar|enabled|editable" and a closed one "&Reabrir|enabled|read-only".
    QToolButton* conferir = button(form, "B_Conferir");
    return conferir->text() + QLatin1Char('|') + (conferir->isEnabled() ? "enabled" : "disabled") +
           QLatin1Char('|') + (quantityColumn(form).readOnly() ? "read-only" : "editable");
}

// How many pixels of a control are drawn in the toolbar's navy (its captions while enabled).
int navyPixels(QWidget* w) {
    // Grabs the control as the style really paints it, which isEnabled() cannot tell. The image is
    // in device pixels, so the same caption gives a larger count on a scaled display; compare the
    // result with a threshold, not with an exact number.
    const QImage image = w->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts when red and green are below 40 and blue lies between 91 and 169. For
            // example (0, 0, 128) counts, while the grey (128, 128, 128) fails on red already.
            const QColor c = image.pixelColor(x, y);
            if (c.red() < 40 && c.green() < 40 && c.blue() > 90 && c.blue() < 170) ++count;
        }
    return count;
}

// The caption and the read-only texts of a detail form's header, "|"-separated.
QString headerTexts(QWidget* form) {
    // The window title comes first, then DBText1 to DBText6 in that order, with the situation text
    // in DBText6 last. The expected header strings depend on this order.
    QStringList texts{form->windowTitle()};
    for (const char* name : {"DBText1", "DBText2", "DBText3", "DBText4", "DBText5", "DBText6"})
        texts << child<QLabel>(form, QLatin1String(name))->text();
    return texts.join(QLatin1Char('|'));
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and takes a slot's rows from the
// one named like it with "_data" added. The fixture is a member, so the same object serves
// successive rows; a test has to call fx.start() before it touches the database or the screen.
class TstCheckDetail : public QObject {
    Q_OBJECT

    Fixture fx;

    // Expected text of a closing date, which is stored with its time at midnight. It is built from
    // fx.today, the day as the server sees it, because some tests start with a server whose day
    // differs from the workstation's.
    QString serverDay() const {
        return fx.today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    }

    // A check as stored: "situation|closing user|closing date|document|series|invoice".
    QString checkRow(int id) {
        // In SQL a single NULL makes a whole || chain NULL, so the nullable parts are wrapped in
        // coalesce and become empty text. A waiting check with nothing filled in therefore reads
        // "A|||||": the situation followed by five empty parts. The situation itself is not
        // wrapped and has to be present.
        return fx.column(
            QStringLiteral("SELECT situacao || '|' || coalesce(usuario_fechamento, '') || '|'"
                           " || coalesce(to_char(data_fechamento, 'YYYY-MM-DD HH24:MI:SS'), '') || '|'"
                           " || coalesce(numero_nota_entrada::text, '') || '|' || coalesce(serie, '') || '|'"
                           " || coalesce(sequencial_nota_entrada::text, '')"
                           " FROM kavro_mat.conferencia_fisica_oc WHERE id_conferencia_fisica_oc = %1")
                .arg(id));
    }
    // The counted quantities of a check, by material ("" for none).
    QString quantities(int id) {
        // trim_scale drops trailing zeros, so 2.5000 reads "2.5". Rows are joined by commas in
        // material order and a NULL becomes empty text: with two materials, "," means nothing
        // counted and "5," means that just the first was. A counted zero reads "0" and so stays
        // distinct from NULL.
        return fx.column(
            QStringLiteral(
                "SELECT trim_scale(quantidade_conferida)::text FROM kavro_mat.item_conferencia_fisica_oc"
                " WHERE id_conferencia_fisica_oc = %1 ORDER BY codigo_material")
                .arg(id));
    }
    // A redispatch as stored: "situation|closing user|closing date".
    QString redispatchRow(int numero) {
        // Here the situation may be NULL as well, so it is wrapped too: a redispatch nobody has
        // decided or closed reads "||".
        return fx.column(
            QStringLiteral("SELECT coalesce(situacao_redespacho, '') || '|'"
                           " || coalesce(usuario_fechamento_redespacho, '') || '|'"
                           " || coalesce(to_char(data_fechamento_redespacho, 'YYYY-MM-DD HH24:MI:SS'), '')"
                           " FROM kavro_mat.ordem_compra WHERE numero_ordem_compra = %1")
                .arg(numero));
    }
    // Gives the same comma-joined text as quantities(), but from the redispatch's own item table
    // and by order number, since a redispatch has no check id of its own.
    QString redispatchQuantities(int numero) {
        return fx.column(
            QStringLiteral(
                "SELECT trim_scale(quantidade_conferida)::text FROM kavro_mat.ordem_compra_redespacho"
                " WHERE numero_ordem_compra = %1 ORDER BY codigo_material")
                .arg(numero));
    }
    // Ids in ascending order, joined by commas: empty means no check and a comma means more than
    // one. The filter is the order number without its year, so test data must not use one number
    // in two years.
    QString checksOf(int numero) {
        return fx.column(QStringLiteral("SELECT id_conferencia_fisica_oc FROM kavro_mat.conferencia_fisica_oc"
                                        " WHERE numero_ordem_compra = %1 ORDER BY 1")
                             .arg(numero));
    }

    // Makes the row of the purchase list current, as a click on it does.
    void selectPurchase(int row) {
        // Moving the grid's cursor is expected to move the dataset's current record with it, and
        // the screen opens the check of that record. The throw ends the test here if the two
        // disagree, rather than letting later steps work on another order.
        DBGrid* grid = child<DBGrid>(fx.screen, QStringLiteral("View_Compras"));
        grid->setCurrentIndex(grid->model()->index(row, 0));
        if (fx.screen->Qr_Compras->currentRow() != row)
            throw std::runtime_error("the row did not become current");
    }
    // Blocks until the detail form has closed, so the driver's steps must be queued before it is
    // called. It acts on the list in front: after clickTab(1) it opens the redispatch form instead
    // of the purchase one.
    void conferir() { fx.button(QStringLiteral("B_Conferir"))->click(); }

    // A waiting check of order `numero` with two materials, nothing counted.
    void waitingCheck(int id, int numero, const QMap<QString, QString>& columns = {}) {
        // Extra columns are given as SQL text, which is why string values bring their own quotes,
        // as in "'1'" or "'ana'", while numbers do not.
        fx.order(numero);
        // A row holds material, ordered quantity and quantity already received: 10 and 4 ordered,
        // nothing received yet.
        fx.items(numero, {{501, 10, 0}, {502, 4, 0}});
        fx.check(id, numero, QStringLiteral("A"), columns);
        // An invalid QVariant stands for NULL, "not counted". It must not be replaced by 0, which
        // the forms and quantities() treat as a value that was typed.
        fx.checkItems(id, numero, {{501, QVariant()}, {502, QVariant()}});
    }

private slots:
    // Qt Test calls this after each data row, including a failed one. The number format is set
    // through a static function, so a row that chose the C locale would otherwise change how the
    // next one reads "2,5".
    void cleanup() {
        platform::FormatSettings::useSystemNumberLocale();
        fx.stop();
    }

    // What the clerk types into "Documento" or a quantity, in the workstation's language, is taken
    // as written or refused with a message naming it; a refused text stays where it was typed and
    // nothing of it is written ("Fechar" is pressed right after typing).
    void typedValuesAreTakenAsWrittenOrRefused_data() {
        // The rows give the field, the keystrokes and the locale, then what must come of them. The
        // locale matters because it decides which of comma and point is the decimal sign.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("message");   // empty: taken, the check is closed
        QTest::addColumn<QString>("document");  // the check's stored document, series and invoice
        QTest::addColumn<QString>("counted");
        const QString br = QStringLiteral("pt_BR"), c = QStringLiteral("C");
        const QString doc = QStringLiteral("Documento"), qty = QStringLiteral("Quantidade");
        // notNumber is for text that cannot be read as a number in the locale, notWhole for a
        // number that has a fraction. The same "2,5" typed as a document is therefore "not whole"
        // in pt_BR and "not a number" in C.
        const QString notNumber = QStringLiteral("'%1' não é um valor numérico válido.");
        const QString notWhole = QStringLiteral("'%1' não é um número inteiro válido.");
        const QString closed = QStringLiteral("1500|1|7131");
        const QString nothing = QStringLiteral("||");  // items refused: nothing of "Fechar" written
        // In pt_BR the point groups thousands, so "1.500" is 1500. That is the number of the
        // stored invoice, hence the link 7131 at the end of `closed`. The count "5," is the one
        // typed into the first row beforehand.
        QTest::newRow("document with thousands") << doc << "1.500" << br << "" << closed << "5,";
        QTest::newRow("document with decimals") << doc << "2,5" << br << notWhole.arg("2,5") << "||"
                                                << ",";
        // The point would have to be followed by three digits to group thousands in pt_BR, so
        // "1.5" is not a number there. In C the same text is one and a half: readable, but not
        // whole.
        QTest::newRow("document with a point") << doc << "1.5" << br << notNumber.arg("1.5") << "||"
                                               << ",";
        QTest::newRow("document with a point in C") << doc << "1.5" << c << notWhole.arg("1.5") << "||"
                                                    << ",";
        QTest::newRow("document with a comma in C") << doc << "2,5" << c << notNumber.arg("2,5") << "||"
                                                    << ",";
        QTest::newRow("document with a letter") << doc << "12a" << br << notNumber.arg("12a") << "||"
                                                << ",";
        QTest::newRow("document with a statement")
            << doc << "1; drop table x" << br << notNumber.arg("1; drop table x") << "||"
            << ",";
        // A document number starts at 1, so both -5 and 0 are refused with the lower bound named
        // in the message. The minus sign is readable as part of a number, which is why this is not
        // the "not a number" message.
        QTest::newRow("negative document")
            << doc << "-5" << br << QStringLiteral("'-5' não é permitido: o valor mínimo é 1.") << "||"
            << ",";
        QTest::newRow("document zero")
            << doc << "0" << br << QStringLiteral("'0' não é permitido: o valor mínimo é 1.") << "||"
            << ",";
        QTest::newRow("quantity with decimals") << qty << "2,5" << br << "" << closed << "2.5,";
        QTest::newRow("quantity with thousands") << qty << "1.500" << br << "" << closed << "1500,";
        QTest::newRow("quantity in C") << qty << "2.5" << c << "" << closed << "2.5,";
        // Four decimals are the limit for a quantity: 0,0001 just fits and is stored unrounded,
        // while 2,12345 further down has five and is refused instead of being rounded.
        QTest::newRow("tiny quantity") << qty << "0,0001" << br << "" << closed << "0.0001,";
        QTest::newRow("quantity with letters")
            << qty << "abc" << br << notNumber.arg("abc") << nothing << ",";
        QTest::newRow("quantity with a comma in C")
            << qty << "2,5" << c << notNumber.arg("2,5") << nothing << ",";
        // The lower bound of a quantity is 0, not 1 as for a document, because counting nothing of
        // a material is a possible result.
        QTest::newRow("negative quantity")
            << qty << "-5" << br << QStringLiteral("'-5' não é permitido: o valor mínimo é 0.") << nothing
            << ",";
        QTest::newRow("too many decimals")
            << qty << "2,12345" << br
            << QStringLiteral("'2,12345' tem mais casas decimais do que o permitido (4).") << nothing << ",";
    }
    void typedValuesAreTakenAsWrittenOrRefused() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, locale);
        QFETCH(QString, message);
        QFETCH(QString, document);
        QFETCH(QString, counted);
        // C is set explicitly. For pt_BR the test relies on the system locale and checks it first,
        // so a wrongly configured machine fails on this line rather than through numbers that were
        // read differently.
        if (locale == QLatin1String("C"))
            platform::FormatSettings::setNumberLocale(QLocale::c());
        else
            QCOMPARE(QLocale::system().name(), locale);  // the workstation's own settings
        fx.start();
        // The arguments are the invoice's internal sequence, its number and its series. A check
        // that takes document 1500 with series 1 is expected to be linked to sequence 7131.
        fx.invoice(7131, 1500, QStringLiteral("1"));
        waitingCheck(9131, 113);
        fx.openScreen();
        const bool onDocument = field == QLatin1String("Documento");
        QString kept;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            // Whichever field is under test gets the doubtful text, and the other one a valid
            // value, so a refusal can come from one place only.
            if (onDocument) {
                typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
                typeInto(edit(w, "Edt_Documento"), typed);
            } else {
                // Both spellings mean 1500 in their own locale, so the document is accepted and
                // the quantity alone decides the row.
                typeInto(edit(w, "Edt_Documento"), locale == QLatin1String("C") ? "1500" : "1.500");
                // The last argument leaves the cell editor open, without Return. The button's
                // action must then fetch the text from the editor itself, which is where a refused
                // quantity has to remain.
                typeIntoCell(items(w), 0, kQuantidade, typed, false);  // straight to the button
            }
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            button(w, "B_Conferir")->click();
        });
        if (message.isEmpty()) driver.form(kRevisao, confirmReview);  // 5 counted of 10 ordered
        // A refusal brings the warning first and then the same form again, and the queued steps
        // follow that order. No review window is queued here, because the refusal comes before it.
        if (!message.isEmpty()) {
            driver.box();
            driver.form(kCompras, [&](QWidget* w) {
                // The text is read before close(), which takes the editor away with the form.
                // "<closed>" tells an editor that has vanished from one that is open but empty.
                QWidget* editor = items(w)->cellEditor();
                kept = onDocument
                           ? edit(w, "Edt_Documento")->text()
                           : (editor ? editor->property("text").toString() : QStringLiteral("<closed>"));
                w->close();
            });
        }
        selectPurchase(0);
        conferir();
        // Checked before the values, because the locals filled by the steps mean something only if
        // the steps ran as queued. The report says how far the script came.
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, message.isEmpty() ? QStringList{} : QStringList{"Aviso|2|" + message});
        if (!message.isEmpty()) QCOMPARE(kept, typed);
        // The situation part ends in a separator and is joined to the row's `document` part. A
        // refused row gives "A|||" plus "||", which is the untouched "A|||||"; an accepted one
        // gives the closing user and day followed by "1500|1|7131".
        const QString situation = message.isEmpty()
                                      ? QStringLiteral("F|%1|%2|").arg(TestDatabase::user(), serverDay())
                                      : QStringLiteral("A|||");
        QCOMPARE(checkRow(9131), situation + document);
        QCOMPARE(quantities(9131), counted);
    }

    // A header write that failed stays pending: the next action writes it again (and is refused
    // again, told to the clerk) instead of closing as if it had been saved.
    void failedHeaderWriteIsNotForgotten() {
        // Three attempts on one form: "Fechar" fails on the header, "Gravar" without retyping must
        // fail in the same way, and "Gravar" with a corrected number succeeds.
        fx.start();
        fx.invoice(7141, 555, QStringLiteral("1"));
        waitingCheck(9141, 114);
        fx.openScreen();
        const QString outOfRange = QStringLiteral("Um número informado está fora da faixa permitida.");
        QString afterFechar, afterGravar;
        bool open = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            // The form accepts this as a whole number and it is the database that refuses it, so
            // the failure happens while writing and not while reading the field.
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("99999999999"));  // beyond the column
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            button(w, "B_Conferir")->click();
        });
        driver.form(kRevisao, confirmReview);
        driver.error();
        driver.form(kCompras, [&](QWidget* w) {
            afterFechar = checkRow(9141);
            // Nothing is retyped before this click. If the form had dropped the pending header
            // after the first error, this save would go through and the second error step would
            // wait in vain.
            button(w, "B_Gravar")->click();
        });
        driver.error();
        driver.form(kCompras, [&](QWidget* w) {
            open = w->isVisible();
            afterGravar = checkRow(9141);
            // The corrected number belongs to invoice 7141 with series 1, so the save now goes
            // through and the expected row ends in that link.
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("555"));
            button(w, "B_Gravar")->click();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        // Two equal errors show that the header was sent twice. With one, the second action would
        // have skipped the write.
        QCOMPARE(driver.errors, (QStringList{outOfRange, outOfRange}));
        QCOMPARE(afterFechar, QStringLiteral("A|||||"));
        QVERIFY(open);
        QCOMPARE(afterGravar, QStringLiteral("A|||||"));
        QCOMPARE(checkRow(9141), QStringLiteral("A|||555|1|7141"));
        // The count was typed once, before the first failure, and is stored by the third attempt,
        // so two failed saves did not lose it.
        QCOMPARE(quantities(9141), QStringLiteral("5,"));
    }

    // "Sair" saves the counts before it closes: when saving fails the form stays open with them.
    void sairKeepsTheFormWhenSavingFails_data() {
        QTest::addColumn<bool>("redispatch");
        QTest::newRow("purchase check") << false;
        QTest::newRow("redispatch") << true;
    }
    void sairKeepsTheFormWhenSavingFails() {
        QFETCH(bool, redispatch);
        fx.start();
        const QString table = redispatch ? QStringLiteral("ordem_compra_redespacho")
                                         : QStringLiteral("item_conferencia_fisica_oc");
        // 1000 is the smallest value this constraint refuses. The form has no objection to it, so
        // the error arises during the save. The table depends on the form, as purchase checks and
        // redispatches keep their counts apart.
        fx.exec(QStringLiteral("ALTER TABLE kavro_mat.%1 ADD CONSTRAINT ck_quantidade_plausivel"
                               " CHECK (quantidade_conferida < 1000)")
                    .arg(table));
        if (redispatch) {
            // The redespacho flag set to 1 puts the order on the redispatch list. No count rows
            // are prepared for it here, because the form prepares them when it opens.
            fx.order(201, {{"redespacho", "1"}});
            fx.items(201, {{501, 10, 0}, {502, 4, 0}});
        } else {
            waitingCheck(9151, 115);
        }
        fx.openScreen();
        if (redispatch) fx.clickTab(1);
        const QString form = redispatch ? kRedespacho : kCompras;
        QString shown;
        bool open = false;
        ModalDriver driver;
        driver.form(form, [&](QWidget* w) {
            // On a purchase check "Sair" saves the counts only while a document is shown. Without
            // this text the form would close without trying to save, and no error could occur.
            if (!redispatch) typeInto(edit(w, "Edt_Documento"), QStringLiteral("321"));
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("1000"));
            button(w, "B_Sair")->click();
        });
        driver.error();
        // The form must be in front again after the error, with both counts as typed. Only the
        // second one is corrected before "Sair" is pressed again.
        driver.form(form, [&](QWidget* w) {
            open = w->isVisible();
            shown = cellText(items(w), 0, kQuantidade) + ',' + cellText(items(w), 1, kQuantidade);
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("7"));
            button(w, "B_Sair")->click();
        });
        // The redispatch list has a single row here, which is current already, so just the
        // purchase list needs a selection.
        if (!redispatch) selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.errors, QStringList{"Um valor informado não é permitido."});
        QVERIFY(open);
        QCOMPARE(shown, QStringLiteral("5,1000"));  // the counts are still there
        // The 5 was not retyped after the error, so its presence shows that the second save wrote
        // the first row as well as the corrected one.
        QCOMPARE(redispatch ? redispatchQuantities(201) : quantities(9151), QStringLiteral("5,7"));
    }

    // A check that the header no longer finds cannot take a document: the clerk is told, nothing
    // is written, the form stays open (it never closes as if the invoice were saved).
    void noCheckFoundTakesNoDocument_data() {
        // "Gravar" and "Reabrir" are the two buttons still enabled for writing when the header has
        // found no check; B_Conferir then carries the caption "Reabrir".
        QTest::addColumn<QString>("action");
        QTest::newRow("Gravar") << "B_Gravar";
        QTest::newRow("Reabrir") << "B_Conferir";
    }
    void noCheckFoundTakesNoDocument() {
        QFETCH(QString, action);
        fx.start();
        fx.invoice(7161, 71, QStringLiteral("1"));
        // An order flagged as redispatch is on the purchase list while its redispatch is accepted,
        // situation 'A'. The change below takes that away.
        fx.order(116, {{"redespacho", "1"}, {"situacao_redespacho", "'A'"}});
        fx.items(116, {{501, 10, 0}});
        fx.check(9161, 116, QStringLiteral("A"));
        fx.checkItems(9161, 116, {{501, 8}});
        fx.openScreen();
        QCOMPARE(fx.purchaseRows(), QStringList{"116:9161:Aguardando"});
        // Made after the list has been read, so the row still carries check 9161 while the form's
        // own header query no longer finds it. Doing it before openScreen() would keep the row off
        // the list.
        fx.exec(QStringLiteral(
            "UPDATE kavro_mat.ordem_compra SET situacao_redespacho = 'P' WHERE numero_ordem_compra = 116"));
        bool open = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("71"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            child<QToolButton>(w, action)->click();
        });
        // One warning is expected and then the form again, still open. No review window or error
        // dialog may come in between.
        driver.box();
        driver.form(kCompras, [&](QWidget* w) {
            open = w->isVisible();
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(
            driver.boxes,
            QStringList{
                "Aviso|2|Atenção! Nenhuma Conferência Física foi encontrada para esta Ordem de Compra!"});
        QVERIFY(open);
        QCOMPARE(checkRow(9161), QStringLiteral("A|||||"));
        // Besides leaving the old check untouched, the form must not have generated a second one
        // for the order in its place.
        QCOMPARE(fx.scalar("SELECT count(*) FROM kavro_mat.conferencia_fisica_oc").toInt(), 1);
    }

    // With the connection lost, every button that writes tells the clerk in the error's own words
    // (the database cannot compose a message), and the form stays open with what was typed.
    void lostConnectionIsTold_data() {
        // The rows pair the form with a button that writes. A redispatch has no row for "Gravar",
        // since its detail form is worked with "Fechar" and "Sair" here.
        QTest::addColumn<bool>("redispatch");
        QTest::addColumn<QString>("action");
        QTest::newRow("purchase, Fechar") << false << "B_Conferir";
        QTest::newRow("purchase, Gravar") << false << "B_Gravar";
        QTest::newRow("purchase, Sair") << false << "B_Sair";
        QTest::newRow("redispatch, Fechar") << true << "B_Conferir";
        QTest::newRow("redispatch, Sair") << true << "B_Sair";
    }
    void lostConnectionIsTold() {
        QFETCH(bool, redispatch);
        QFETCH(QString, action);
        fx.start();
        if (redispatch) {
            fx.order(201, {{"redespacho", "1"}});
            fx.items(201, {{501, 10, 0}});
        } else {
            waitingCheck(9171, 117);
        }
        fx.openScreen();
        if (redispatch) fx.clickTab(1);
        const QString form = redispatch ? kRedespacho : kCompras;
        bool open = false;
        QString shown;
        ModalDriver driver;
        driver.form(form, [&](QWidget* w) {
            if (!redispatch) {
                typeInto(edit(w, "Edt_Documento"), QStringLiteral("321"));
                typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            }
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            // The connection goes after the form has been opened and filled, so the first
            // statement to fail is the one behind the button. Cutting it earlier would make the
            // opening fail instead.
            fx.loseHostConnection();
            child<QToolButton>(w, action)->click();
        });
        driver.error();
        // The count is read from the grid, not from the database. The form is left with close()
        // because "Sair" would try to save again and raise another error.
        driver.form(form, [&](QWidget* w) {
            open = w->isVisible();
            shown = cellText(items(w), 0, kQuantidade);
            w->close();
        });
        if (!redispatch) driver.error();  // the screen's list, searched again when the form closes
        if (!redispatch) selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        // value(0) gives an empty text when no error was recorded, so the check fails with a
        // message instead of reading past the end of the list.
        QVERIFY2(driver.errors.value(0).startsWith(
                     QStringLiteral("Não foi possível obter a mensagem do banco de dados. O erro foi:\n")),
                 qPrintable(driver.errors.value(0)));
        // the operator's words; the driver's own (English) only in the technical text
        QVERIFY2(driver.errors.value(0).contains(QStringLiteral("A conexão com o banco de dados foi perdida.")),
                 qPrintable(driver.errors.value(0)));
        // The English words come from the PostgreSQL client library. They belong in the technical
        // text, while the dialog's main text is Portuguese.
        QVERIFY2(driver.technical.value(0).contains(QLatin1String("server closed the connection")),
                 qPrintable(driver.technical.value(0)));
        QVERIFY(open);
        QCOMPARE(shown, QStringLiteral("5"));
    }

    // A quantity typed at once after the form opens, while the screen's list is still being read
    // in packets, stays in its cell with the keyboard: the rows that come meanwhile refresh nothing
    // the clerk is typing in, and the quantity is saved.
    void quantityTypedWhileTheListFillsIsKept() {
        // Checks that packets arriving for the screen's list do not disturb an editor open in the
        // detail form. The list therefore has to be long enough to be still loading when the form
        // appears.
        fx.start();
        // The check already has a document and a series, so "Gravar" at the end has what it
        // requires and only the quantity needs typing.
        waitingCheck(9161, 116, {{"numero_nota_entrada", "555"}, {"serie", "'1'"}});
        // Adds 20000 orders numbered 1001 to 21000, enough to keep the list loading. The numbers
        // stay clear of 116, which is expected in the first row, where selectPurchase(0) looks for
        // it.
        fx.exec(QStringLiteral("INSERT INTO kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra,"
                               " codigo_empresa, data_emissao, codigo_fornecedor, previsao_entrega,"
                               " sequencial_local_entrega, aprovado, redespacho)"
                               " SELECT %1, 1000 + g, 1, %2, 10, %3, 1, 'S', 0 FROM generate_series(1, 20000) g")
                    .arg(kAno)
                    .arg(fx.day(-10), fx.day()));
        fx.openScreen();
        // Taken before the form opens and asserted later. If the list had been complete by now,
        // the test could pass without having checked anything.
        const bool fillingAtConferir = fx.screen->Qr_Compras->fetching();
        QString kept;
        bool focused = false, listWhole = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            // typed as the form appears; the window becomes the active one a moment later
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("12"), false);
            // A QPointer becomes null when its widget is destroyed. If a refresh closes the
            // editor, the step reports "<closed>" instead of reading a deleted object.
            QPointer<QWidget> editor = items(w)->cellEditor();
            activate(w);
            // Runs the event loop until the last packet is in, for at most 20 seconds. The short
            // wait after it lets reactions that are still queued reach the grid before the editor
            // is examined.
            listWhole = waitUntil([&] { return !fx.screen->Qr_Compras->fetching(); }, 20000);
            QTest::qWait(100);
            kept = editor ? editor->property("text").toString() : QStringLiteral("<closed>");
            // The text alone is not enough: if the editor kept "12" but lost the keyboard, the
            // clerk's next keys would go elsewhere.
            focused = editor && QApplication::focusWidget() == editor;
            if (editor) QTest::keyClick(editor, Qt::Key_Return);
            button(w, "B_Gravar")->click();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(fillingAtConferir);
        QVERIFY(listWhole);
        QCOMPARE(kept, QStringLiteral("12"));
        QVERIFY(focused);
        QCOMPARE(quantities(9161), QStringLiteral("12,"));
    }

    // The complete path for an order without a check: opening generates one, the counts and the
    // document are entered, "Fechar" stores and links them, and the list shows the result.
    void waitingOrderIsCountedAndClosed() {
        fx.start(1, QStringLiteral("3 days"));  // the server's day is not the workstation's
        fx.order(101);
        fx.items(101, {{501, 10, 0}, {502, 4, 0}, {503, 2, 0}});
        // Only 7001 agrees with the order in number, series, supplier and company. The next three
        // differ in one of these, so a link query that ignored one of them would match a second
        // invoice.
        fx.invoice(7001, 555, QStringLiteral("1"));
        fx.invoice(7002, 555, QStringLiteral("1"), QStringLiteral("A"), 20);     // another supplier
        fx.invoice(7003, 555, QStringLiteral("1"), QStringLiteral("A"), 10, 2);  // another company
        fx.invoice(7004, 555, QStringLiteral("2"));                              // another series
        fx.openScreen();
        // The "-" stands for the check id: the row is an order that has no check yet.
        QCOMPARE(fx.purchaseRows(), QStringList{"101:-:Aguardando"});

        QString headerId, key1, state, materials, header;
        bool typed = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            // The cast relies on the step's name having selected this form. It gives access to the
            // header dataset, whose id must be that of the check just generated.
            auto* form = static_cast<TF_ConferenciaFisicaRedespachoComprasDetalhe*>(w);
            headerId =
                form->Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asString();
            // Read while the form is open. It is empty because the order had no earlier check; a
            // later test shows the other case, where it holds the id of a concluded one.
            key1 = fx.key1();
            state = formState(w);
            header = headerTexts(w);
            for (int r = 0; r < items(w)->model()->rowCount(); ++r)
                materials += cellText(items(w), r, QStringLiteral("Material")) + ' ';
            // The && means that the second quantity is typed only when the first was accepted, so
            // `typed` is true only if both cells took their input.
            typed = typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("10")) &&
                    typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("4"));
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("555"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            w->grab().save(screenshotPath(QStringLiteral("compras_detalhe.png")));
            button(w, "B_Conferir")->click();
        });
        driver.form(kRevisao, confirmReview);  // 503 was not counted
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));

        // The id is generated while the form opens and cannot be known beforehand, so it is looked
        // up by order number and then used for the remaining comparisons.
        const QString id = checksOf(101);
        QVERIFY2(!id.isEmpty() && !id.contains(','), qPrintable(id));  // the procedure made exactly one check
        QCOMPARE(headerId, id);
        QCOMPARE(key1, QString());
        QCOMPARE(state, QStringLiteral("&Fechar|enabled|editable"));
        // The two dates are the server's day minus ten and the server's day itself. With the
        // server three days off, a header that used the workstation's clock would not match.
        QCOMPARE(
            header,
            QStringLiteral("Detalhes Conferência Física de Suprimentos|( 01) Frigorífico Serra Azul - Matriz|"
                           "10 - Salinas do Norte Ltda.|%1|%2|2025/101|Aguardando")
                .arg(fx.today.addDays(-10).toString(QStringLiteral("dd/MM/yyyy")),
                     fx.today.toString(QStringLiteral("dd/MM/yyyy"))));
        QCOMPARE(materials, QStringLiteral("501 502 503 "));
        QVERIFY(typed);
        QCOMPARE(checkRow(id.toInt()),
                 QStringLiteral("F|%1|%2|555|1|7001").arg(TestDatabase::user(), serverDay()));
        // Material 503 was left uncounted and stays NULL, hence the empty part after the last
        // comma. It neither becomes 0 nor prevents the closing once the review is confirmed.
        QCOMPARE(quantities(id.toInt()), QStringLiteral("10,4,"));
        // The screen searched again when the form closed: the order is now its closed check.
        QCOMPARE(fx.purchaseRows(), QStringList{"101:" + id + ":Conferência Física"});
        DBGrid* list = child<DBGrid>(fx.screen, QStringLiteral("View_Compras"));
        QCOMPARE(cellText(list, 0, QStringLiteral("Documento")), QStringLiteral("555"));
        QCOMPARE(cellText(list, 0, QStringLiteral("Série")), QStringLiteral("1"));
        QCOMPARE(cellText(list, 0, QStringLiteral("Situação Nota")), QStringLiteral("Aberta"));
        QCOMPARE(cellText(list, 0, QStringLiteral("Usuário")), TestDatabase::user());
        QCOMPARE(cellText(list, 0, QStringLiteral("Data")), fx.today.toString(QStringLiteral("dd/MM/yyyy")));
    }

    // After "Fechar" the purchase list, searched again with the same filter, keeps its place: the
    // order just checked stays current, or the order that took its place when it left the list.
    void listKeepsItsPlaceAfterFechar_data() {
        // The filter decides the outcome. With closed checks listed, 102 is still there and stays
        // current; without them it disappears and 103 moves up into its position.
        QTest::addColumn<bool>("closedListed");  // "Conferência Física" ticked
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("current");  // the order current afterwards
        QTest::newRow("the order stays listed") << true << QStringList{"101", "102", "103"} << "102";
        QTest::newRow("the order leaves the list") << false << QStringList{"101", "103"} << "103";
    }
    void listKeepsItsPlaceAfterFechar() {
        QFETCH(bool, closedListed);
        QFETCH(QStringList, after);
        QFETCH(QString, current);
        fx.start();
        // No invoice is stored for document 555, so closing here does not depend on finding one to
        // link.
        for (const int numero : {101, 102, 103}) {
            fx.order(numero);
            fx.items(numero, {{501, 10, 0}});
        }
        fx.openScreen();
        // Ticking the box has no effect on the list until it is searched, so the click on
        // "B_Localiza" must follow before the rows are compared.
        fx.setBox(QStringLiteral("CkB_ConferenciaFisicaCompra"), closedListed);
        fx.button(QStringLiteral("B_Localiza"))->click();
        QCOMPARE(fx.purchaseRows(),
                 (QStringList{"101:-:Aguardando", "102:-:Aguardando", "103:-:Aguardando"}));
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            // Ten are counted of ten ordered, so there is no difference to confirm and no review
            // window is queued. A different number here would need a step for it.
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("10"));
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("555"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            button(w, "B_Conferir")->click();
        });
        // Row 1 is order 102, the middle one. It has a neighbour on either side, so a jump to the
        // first or the last row would be noticed.
        selectPurchase(1);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        DBGrid* list = child<DBGrid>(fx.screen, QStringLiteral("View_Compras"));
        QStringList numbers;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            numbers << cellText(list, r, QStringLiteral("Número"));
        QCOMPARE(numbers, after);
        // The dataset's record and the grid's cursor are compared separately, because a reload
        // could restore one and leave the other behind.
        QCOMPARE(fx.screen->Qr_Compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asString(),
                 current);
        QCOMPARE(cellText(list, list->currentIndex().row(), QStringLiteral("Número")), current);
        if (closedListed) fx.screen->grab().save(screenshotPath(QStringLiteral("lista_mantem_ordem.png")));
    }

    void conferirGeneratesACheckOnlyForARowWithoutOne() {
        fx.start();
        // A partial receipt: the order's only check is concluded and half of it was received.
        fx.order(102, {{"ano_processo", QString::number(kAno)}, {"numero_processo", "9102"}});
        // Of material 501, 5 of 10 have been received, and 502 is complete. The 5 still to come
        // are what keeps the order waiting.
        fx.items(102, {{501, 10, 5}, {502, 4, 4}});
        fx.exec(QStringLiteral("INSERT INTO kavro_mat.ordem_compra_entregue (ano_ordem_compra, "
                               "numero_ordem_compra, data_entrega)"
                               " VALUES (%1, 102, %2)")
                    .arg(kAno)
                    .arg(fx.day(-1)));
        fx.invoice(7021, 21, QStringLiteral("1"), QStringLiteral("F"));
        fx.check(9021, 102, QStringLiteral("C"),
                 {{"usuario_fechamento", "'ana'"},
                  {"data_fechamento", kOldClosing},
                  {"sequencial_nota_entrada", "7021"}});
        fx.checkItems(9021, 102, {{501, 5}, {502, 4}});
        fx.openScreen();
        // The concluded check 9021 does not show: the order is listed with "-", as if it had no
        // check, because the rest of the delivery needs a new one.
        QCOMPARE(fx.purchaseRows(), QStringList{"102:-:Aguardando"});

        // A double click on the waiting row starts a new check for the rest of the delivery.
        QString headerId, key1, shown;
        // Shared by both openings below. `shown` is cleared first, since it would otherwise still
        // hold the text gathered on the first one. "Sair" closes the form without saving, as no
        // document is shown.
        auto opened = [&](QWidget* w) {
            auto* form = static_cast<TF_ConferenciaFisicaRedespachoComprasDetalhe*>(w);
            headerId =
                form->Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asString();
            key1 = fx.key1();
            shown.clear();
            for (int r = 0; r < items(w)->model()->rowCount(); ++r)
                shown += cellText(items(w), r, kQuantidade) + ',';
            button(w, "B_Sair")->click();
        };
        ModalDriver driver;
        driver.form(kCompras, opened);
        DBGrid* grid = child<DBGrid>(fx.screen, QStringLiteral("View_Compras"));
        // Item views receive their mouse events on the viewport, so the double click goes there,
        // at the centre of a cell in the first row.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->model()->index(0, 1)).center());
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QStringList checks = checksOf(102).split(',');
        QCOMPARE(checks.size(), 2);
        // Taking 9021 out checks that the concluded check still exists and leaves the generated id
        // as the remaining element.
        QVERIFY(checks.removeOne(QStringLiteral("9021")));
        const QString newId = checks.first();
        QCOMPARE(headerId, newId);  // not the concluded one: it was under key 1
        QCOMPARE(key1, QStringLiteral("9021"));
        // The loop adds a comma after each row, so two uncounted rows give ",,". This differs from
        // quantities(), where commas stand between the values and the same state reads ",".
        QCOMPARE(shown, QStringLiteral(",,"));  // the new check's items, nothing counted yet
        QCOMPARE(fx.purchaseRows(),
                 QStringList{"102:" + newId + ":Aguardando"});  // the waiting row became the new check

        // "Conferir" on the row that has a check: no procedure, key 1 emptied, that check opened.
        ModalDriver again;
        again.form(kCompras, opened);
        selectPurchase(0);
        conferir();
        QVERIFY2(again.finish(), qPrintable(again.report()));
        // Still two checks, so the second opening generated none. The ids are sorted in ascending
        // order, which puts the generated one before 9021.
        QCOMPARE(checksOf(102), newId + QStringLiteral(",9021"));
        QCOMPARE(headerId, newId);
        QCOMPARE(key1, QString());
    }

    void detailFollowsTheCheckSituation_data() {
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<bool>("vanishes");  // the order leaves the list's reach before "Conferir"
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("gravar");     // "Gravar", document and series enabled
        QTest::addColumn<QString>("listed");  // the situation text on the screen's list
        QTest::addColumn<QString>("shown");   // and in the form's header, which ignores the invoice
        // An open check offers "Fechar" with editable quantities, and a closed one "Reabrir" with
        // the column locked while document and series stay usable. A concluded one is locked
        // altogether.
        QTest::newRow("waiting") << "A" << false << "&Fechar|enabled|editable" << true << "Aguardando"
                                 << "Aguardando";
        QTest::newRow("closed") << "F" << false << "&Reabrir|enabled|read-only" << true
                                << "Conferência Física"
                                << "Conferência Física";
        // The list and the form disagree here on purpose: with its invoice still open the list
        // says "Aguardando", while the header goes by the check alone and says "Concluído".
        QTest::newRow("concluded, invoice still open")
            << "C" << false << "&Reabrir|disabled|read-only" << false << "Aguardando"
            << "Concluído";
        QTest::newRow("no check found") << "A" << true << "&Reabrir|enabled|read-only" << true << "Aguardando"
                                        << "";
    }
    void detailFollowsTheCheckSituation() {
        QFETCH(QString, situacao);
        QFETCH(bool, vanishes);
        QFETCH(QString, state);
        QFETCH(bool, gravar);
        QFETCH(QString, listed);
        QFETCH(QString, shown);
        fx.start();
        fx.invoice(7071, 71, QStringLiteral("1"), QStringLiteral("A"));
        // A redispatch order in situation 'A' appears on the purchase list. The row that makes the
        // check vanish depends on being able to withdraw this acceptance later.
        fx.order(107, {{"redespacho", "1"}, {"situacao_redespacho", "'A'"}});
        fx.items(107, {{501, 10, 0}});
        fx.check(9071, 107, situacao,
                 {{"usuario_fechamento", "'ana'"},
                  {"data_fechamento", kOldClosing},
                  {"numero_nota_entrada", "71"},
                  {"serie", "'1'"},
                  {"sequencial_nota_entrada", "7071"}});
        fx.checkItems(9071, 107, {{501, 8}});
        fx.openScreen();
        // Needed for the row with a concluded check. The same setting is used for the other
        // situations, so the filter does not differ between rows.
        fx.setBox(QStringLiteral("CkB_ConcluidoCompra"), true);
        fx.button(QStringLiteral("B_Localiza"))->click();
        QCOMPARE(fx.purchaseRows(), QStringList{"107:9071:" + listed});
        // The redispatch is no longer accepted: the form's header finds no check for the row.
        if (vanishes)
            fx.exec(
                QStringLiteral("UPDATE kavro_mat.ordem_compra SET situacao_redespacho = 'P' WHERE "
                               "numero_ordem_compra = 107"));

        QString seen, situation;
        // stillOpen starts as true because it is measured only when the button is disabled. For
        // the other rows the assertion then holds without a reading.
        bool gravarEnabled = false, documento = false, serie = false, typed = false, stillOpen = true;
        int navyConferir = 0, navyGravar = 0;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            seen = formState(w);
            // A button the rules disable looks disabled (the style's caption, not the toolbar's
            // navy) and a click on it does nothing.
            navyConferir = navyPixels(button(w, "B_Conferir"));
            navyGravar = navyPixels(button(w, "B_Gravar"));
            if (!button(w, "B_Conferir")->isEnabled()) {
                w->grab().save(screenshotPath(QStringLiteral("botoes_desabilitados.png")));
                // Real mouse events are sent to the disabled buttons, followed by a short pause,
                // so that a form that reacted would have closed by the time isVisible() is asked.
                QTest::mouseClick(button(w, "B_Gravar"), Qt::LeftButton);
                QTest::mouseClick(button(w, "B_Conferir"), Qt::LeftButton);
                QTest::qWait(50);
                stillOpen = w->isVisible();
            }
            situation = child<QLabel>(w, QStringLiteral("DBText6"))->text();
            gravarEnabled = button(w, "B_Gravar")->isEnabled();
            documento = edit(w, "Edt_Documento")->isEnabled();
            serie = edit(w, "Edt_Serie")->isEnabled();
            // When no check was found the grid has no rows and there is no cell to type into.
            // `typed` then stays false, which is what a read-only state expects.
            if (items(w)->model()->rowCount() > 0)
                typed = typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("9"));
            w->close();  // the title bar's button: nothing is saved
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(seen, state);
        // More than 20 navy pixels count as a caption painted in the enabled colour. The
        // comparison works both ways: an enabled button must reach that number and a disabled one
        // must stay at or below it.
        QCOMPARE(navyConferir > 20, state.contains(QLatin1String("|enabled|")));
        QCOMPARE(navyGravar > 20, gravar);
        QVERIFY(stillOpen);
        QCOMPARE(situation, shown);
        QCOMPARE(gravarEnabled, gravar);
        QCOMPARE(documento, gravar);
        QCOMPARE(serie, gravar);
        QCOMPARE(typed,
                 state.endsWith(QLatin1String("editable")));  // a form without rows takes no typing either
        // In the waiting row a 9 was accepted into the cell, but closing by the title bar discards
        // it, so the stored 8 is expected in every row.
        QCOMPARE(quantities(9071), QStringLiteral("8"));
    }

    // After a warning about what was typed into a cell or a field, the keyboard is back there with
    // the typed text selected: the next keys replace it, and Esc in the cell puts back the value it
    // had, after which "Gravar" saves the other counts.
    void focusComesBackAfterAWarning_data() {
        QTest::addColumn<QString>("field");  // "cell" or "Documento"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");    // "Return" or "Gravar"
        QTest::addColumn<QString>("then");     // "Esc", or what is typed over the selection
        QTest::addColumn<QString>("counted");  // the check's quantities afterwards
        QTest::addColumn<QString>("document");
        // The first cell holds 7 before "abc" is typed. Esc brings the 7 back, so "7,4" consists
        // of the restored value and the count entered in the second row.
        QTest::newRow("cell, Return, Esc") << "cell"
                                           << "abc"
                                           << "Return"
                                           << "Esc"
                                           << "7,4"
                                           << "555";
        QTest::newRow("cell, Gravar, Esc") << "cell"
                                           << "abc"
                                           << "Gravar"
                                           << "Esc"
                                           << "7,4"
                                           << "555";
        // The typed 9 must replace the selected "abc". If the text had come back unselected, the
        // key would be added to it and the quantity refused again.
        QTest::newRow("cell, Gravar, typed again") << "cell"
                                                   << "abc"
                                                   << "Gravar"
                                                   << "9"
                                                   << "9,4"
                                                   << "555";
        QTest::newRow("document, Gravar, typed again") << "Documento"
                                                       << "12a"
                                                       << "Gravar"
                                                       << "556"
                                                       << "7,4"
                                                       << "556";
    }
    void focusComesBackAfterAWarning() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QString, then);
        QFETCH(QString, counted);
        QFETCH(QString, document);
        fx.start();
        fx.order(115);
        fx.items(115, {{501, 10, 0}, {502, 4, 0}});
        fx.check(9151, 115, QStringLiteral("A"), {{"numero_nota_entrada", "555"}, {"serie", "'1'"}});
        fx.checkItems(9151, 115, {{501, 7}, {502, QVariant()}});
        fx.openScreen();
        const bool cell = field == QLatin1String("cell");
        bool focusBack = false;
        QString selected;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            // Keyboard focus is given to a widget of the active window, so the form has to be
            // activated before focusWidget() can say anything useful.
            activate(w);
            // Entered and confirmed first, in another row. It must survive the warning about the
            // first cell and be saved with the rest.
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("4"));
            QWidget* target = nullptr;
            if (cell) {
                typeIntoCell(items(w), 0, kQuantidade, typed, false);
                target = items(w)->cellEditor();
            } else {
                target = edit(w, "Edt_Documento");
                // Sets the place to which the keyboard has to return. In the cell case the open
                // editor already plays that part.
                target->setFocus();
                typeInto(edit(w, "Edt_Documento"), typed);
            }
            // Either way the warning opens inside this call and is answered by the driver's box
            // step. Control then returns to this lambda, so one form step covers what happens
            // before and after the warning.
            if (leave == QLatin1String("Return"))
                QTest::keyClick(target, Qt::Key_Return);
            else
                button(w, "B_Gravar")->click();
            // the warning was answered meanwhile
            focusBack = waitUntil([&] { return QApplication::focusWidget() == target; });
            // If the focus went to something other than a line edit, `selected` stays empty and
            // the comparison with the typed text fails.
            if (auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                selected = line->selectedText();
            w->grab().save(screenshotPath(QStringLiteral("foco_apos_aviso.png")));
            if (then == QLatin1String("Esc")) {
                pressKey(Qt::Key_Escape);
            } else {
                // Typing into a line edit replaces its selection. A cell needs Return to confirm
                // the new value, while the document is read from its edit when "Gravar" is
                // pressed.
                QTest::keyClicks(QApplication::focusWidget(), then);
                if (cell) pressKey(Qt::Key_Return);
            }
            button(w, "B_Gravar")->click();
        });
        driver.box();
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes,
                 QStringList{QStringLiteral("Aviso|2|'%1' não é um valor numérico válido.").arg(typed)});
        QVERIFY2(focusBack, "the keyboard did not come back to where the text was typed");
        QCOMPARE(selected, typed);
        QCOMPARE(quantities(9151), counted);
        // No invoice was stored, so the link at the end stays empty whether the document is 555 or
        // 556.
        QCOMPARE(checkRow(9151), QStringLiteral("A|||%1|1|").arg(document));
    }

    void noCountedQuantityKeepsTheSituation_data() {
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("before");  // the check's row before and after
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("counted");
        // A zero is stored as typed but does not count as an informed quantity. The closing is
        // refused, yet the header, the zero and the link to invoice 7041 remain written.
        QTest::newRow("Fechar with only a zero") << "A"
                                                 << "A|||||"
                                                 << "A|||777|U|7041"
                                                 << "0,";
        // Reopening has the same condition: with no quantity at all the closed check keeps its
        // situation, its user and its closing date.
        QTest::newRow("Reabrir without any") << "F"
                                             << "F|ana|2024-01-31 00:00:00|777|U|7041"
                                             << "F|ana|2024-01-31 00:00:00|777|U|7041"
                                             << ",";
    }
    void noCountedQuantityKeepsTheSituation() {
        QFETCH(QString, situacao);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, counted);
        fx.start();
        fx.invoice(7041, 777, QStringLiteral("U"));
        if (situacao == QLatin1String("A"))
            waitingCheck(9041, 104);
        else {
            waitingCheck(9041, 104,
                         {{"usuario_fechamento", "'ana'"},
                          {"data_fechamento", kOldClosing},
                          {"numero_nota_entrada", "777"},
                          {"serie", "'U'"},
                          {"sequencial_nota_entrada", "7041"}});
            // waitingCheck() creates checks in situation 'A', so the closed one is made by
            // changing the situation afterwards. Its other closing data were passed along above.
            fx.exec(
                QStringLiteral("UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'F' WHERE "
                               "id_conferencia_fisica_oc = 9041"));
        }
        // Confirms the prepared row before the form touches it, so that "unchanged" in the second
        // data row compares with a known start.
        QCOMPARE(checkRow(9041), before);
        fx.openScreen();

        QString stateBefore, stateAfter, stored, storedCounted;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            stateBefore = formState(w);
            if (situacao == QLatin1String("A")) {
                typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("0"));
                typeInto(edit(w, "Edt_Documento"), QStringLiteral("777"));
                typeInto(edit(w, "Edt_Serie"), QStringLiteral("U"));
            }
            button(w, "B_Conferir")->click();
        });
        driver.box();
        driver.form(kCompras, [&](QWidget* w) {  // still open after the warning
            stateAfter = formState(w);
            // Read while the form is open, which shows that these writes were made by the button
            // and not by the closing of the form.
            stored = checkRow(9041);
            storedCounted = quantities(9041);
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{kNoQuantity});
        QCOMPARE(stateAfter, stateBefore);
        QCOMPARE(stored, after);  // header, items and invoice link saved; situation unchanged
        QCOMPARE(storedCounted, counted);
    }

    void emptyDocumentOrSeriesWritesNothing_data() {
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("focus");
        const QString doc = QStringLiteral("Aviso|2|Atenção! O Número do Documento deve ser informado!");
        const QString ser = QStringLiteral("Aviso|2|Atenção! A Série deve ser informada!");
        QTest::newRow("document empty") << ""
                                        << "1" << doc << "Edt_Documento";
        QTest::newRow("series empty") << "123"
                                      << "" << ser << "Edt_Serie";
        // A series of blanks must count as empty. If it were taken as typed, three spaces would be
        // stored and compared with the invoices' series.
        QTest::newRow("series of blanks") << "123"
                                          << "   " << ser << "Edt_Serie";
    }
    void emptyDocumentOrSeriesWritesNothing() {
        QFETCH(QString, documento);
        QFETCH(QString, serie);
        QFETCH(QString, warning);
        QFETCH(QString, focus);
        fx.start();
        waitingCheck(9051, 105);
        fx.invoice(7051, 123, QStringLiteral("1"));
        fx.openScreen();

        QString focused, stored, storedCounted, state;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            typeInto(edit(w, "Edt_Documento"), documento);
            typeInto(edit(w, "Edt_Serie"), serie);
            // Puts the focus in the grid before the click. Finding it in the document or series
            // edit afterwards then shows that the warning moved it there.
            items(w)->setFocus();
            button(w, "B_Conferir")->click();
        });
        driver.box();
        driver.form(kCompras, [&](QWidget* w) {
            // Asks the form for its own focus widget, which also works when the window is not
            // active. With none set the name is empty, and the comparison fails instead of
            // following a null pointer.
            focused = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            stored = checkRow(9051);
            storedCounted = quantities(9051);
            state = formState(w);
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{warning});
        QCOMPARE(focused, focus);
        QCOMPARE(stored, QStringLiteral("A|||||"));
        // The 5 typed into the first row is not stored either: the document and the series are
        // checked before anything is written.
        QCOMPARE(storedCounted, QStringLiteral(","));
        QCOMPARE(state, QStringLiteral("&Fechar|enabled|editable"));
    }

    // One form goes from closed to open and back to closed. After "Reabrir" it stays in front, and
    // the situation, the colours and the list are read at that point.
    void reabrirLeavesTheFormEditable() {
        fx.start(1, QStringLiteral("3 days"));
        fx.invoice(7061, 888, QStringLiteral("2"));
        // Invoice 889 matches the number typed later. It exists so that keeping the link to 7061
        // is a decision of the form and not the lack of another candidate.
        fx.invoice(7062, 889, QStringLiteral("2"));
        fx.order(106);
        fx.items(106, {{501, 10, 0}, {502, 4, 0}});
        fx.check(9061, 106, QStringLiteral("F"),
                 {{"usuario_fechamento", "'ana'"},
                  {"data_fechamento", kOldClosing},
                  {"numero_nota_entrada", "888"},
                  {"serie", "'2'"},
                  {"sequencial_nota_entrada", "7061"}});
        fx.checkItems(9061, 106, {{501, 5}, {502, 6}});
        fx.openScreen();
        QCOMPARE(fx.purchaseRows(), QStringList{"106:9061:Conferência Física"});

        QString closedState, reopenedState, reopenedRow;
        QStringList listWhileOpen;
        QColor closedLook, reopenedLook;
        bool typedWhileClosed = true, typedWhileReopened = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            closedState = formState(w);
            closedLook = quantityColumn(w).background();
            // The attempt is expected to fail, so typedWhileClosed starts as true and this line
            // has to turn it to false.
            typedWhileClosed = typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("9"));
            button(w, "B_Conferir")->click();  // "Reabrir"
        });
        driver.form(kCompras, [&](QWidget* w) {
            reopenedState = formState(w);
            reopenedLook = quantityColumn(w).background();
            reopenedRow = checkRow(9061);
            listWhileOpen = fx.purchaseRows();
            typedWhileReopened = typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("7"));
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("889"));
            button(w, "B_Conferir")->click();  // "Fechar" again
        });
        // The counts are 7 of 10 and 6 of 4, both different from what was ordered, so closing
        // again asks for the review.
        driver.form(kRevisao, confirmReview);
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(closedState, QStringLiteral("&Reabrir|enabled|read-only"));
        // The locked column has a fixed colour, while the editable one follows the application's
        // palette and is therefore compared with the palette instead of a number.
        QCOMPARE(closedLook, QColor(212, 208, 200));
        QVERIFY(!typedWhileClosed);
        QCOMPARE(reopenedState, QStringLiteral("&Fechar|enabled|editable"));
        QCOMPARE(reopenedLook, QApplication::palette().color(QPalette::ToolTipBase));
        QCOMPARE(reopenedRow, QStringLiteral("A|||888|2|7061"));  // the closing pair cleared
        QCOMPARE(listWhileOpen,
                 QStringList{"106:9061:Conferência Física"});  // searched only when the form closes
        QVERIFY(typedWhileReopened);
        // Closed again: the invoice already linked stays linked, although the number changed.
        QCOMPARE(checkRow(9061), QStringLiteral("F|%1|%2|889|2|7061").arg(TestDatabase::user(), serverDay()));
        // The 7 replaced the stored 5. The 6 was not touched while the check was open again and is
        // kept.
        QCOMPARE(quantities(9061), QStringLiteral("7,6"));
        QCOMPARE(fx.purchaseRows(), QStringList{"106:9061:Conferência Física"});
    }

    void gravarRelinksOnlyAChangedDocument_data() {
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("warning");
        // Nothing is changed in document or series, so the check keeps the link it came with. In
        // the "two invoices" row the same 7087 means that the failed relinking left the old link.
        QTest::newRow("same number and series") << "900"
                                                << "1"
                                                << "7087"
                                                << "";
        QTest::newRow("number changed") << "901"
                                        << "1"
                                        << "7082"
                                        << "";
        QTest::newRow("series changed") << "900"
                                        << "B"
                                        << "7083"
                                        << "";
        // With no invoice to match, the old link is removed. Keeping it would tie the check to an
        // invoice with another number.
        QTest::newRow("no invoice matches") << "904"
                                            << "1"
                                            << ""
                                            << "";
        // The quote belongs to the series. It has to reach both the stored column and the invoice
        // search as one character, or invoice 7084 is not found.
        QTest::newRow("series with a quote") << "902"
                                             << "A'1"
                                             << "7084"
                                             << "";
        // 7085 and 7086 share number and series, so the subquery returns two rows. "Gravar" shows
        // the server's words in a warning, while "Fechar" reports the same situation in its error
        // dialog with a Portuguese text.
        QTest::newRow("two invoices match")
            << "903"
            << "1"
            << "7087"
            << "Aviso|2|Erro:ERROR:  21000: more than one row returned by a subquery used as an expression";
    }
    void gravarRelinksOnlyAChangedDocument() {
        QFETCH(QString, documento);
        QFETCH(QString, serie);
        QFETCH(QString, link);
        QFETCH(QString, warning);
        fx.start();
        // 7087 has number 999 and series 9, which no row types. Seeing it in the result therefore
        // means that no new link was made.
        const QList<std::tuple<int, int, QString>> invoices{
            {7081, 900, "1"}, {7082, 901, "1"}, {7083, 900, "B"}, {7084, 902, "A'1"},
            {7085, 903, "1"}, {7086, 903, "1"}, {7087, 999, "9"}};
        for (const auto& [seq, nota, s] : invoices) fx.invoice(seq, nota, s);
        // Linked elsewhere on purpose: only a relinking can change it.
        waitingCheck(9081, 108,
                     {{"numero_nota_entrada", "900"}, {"serie", "'1'"}, {"sequencial_nota_entrada", "7087"}});
        fx.openScreen();

        bool stillOpen = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("3"));
            typeInto(edit(w, "Edt_Documento"), documento);
            typeInto(edit(w, "Edt_Serie"), serie);
            button(w, "B_Gravar")->click();
        });
        if (!warning.isEmpty()) {
            driver.box();
            driver.form(kCompras, [&](QWidget* w) {
                stillOpen = w->isVisible();
                w->close();
            });
        }
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, warning.isEmpty() ? QStringList{} : QStringList{warning});
        // After a successful "Gravar" the form closes by itself and the flag keeps its false. With
        // a warning it stays open, even though number, series and count have been stored.
        QCOMPARE(stillOpen, !warning.isEmpty());
        // The three-argument form of arg() fills the places in one pass, so a percent sign inside
        // a typed value would not be taken for another placeholder.
        QCOMPARE(checkRow(9081), QStringLiteral("A|||%1|%2|%3").arg(documento, serie, link));
        QCOMPARE(quantities(9081), QStringLiteral("3,"));
    }

    void failingItemWriteRollsBackTheWholeSave_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("afterError");  // the check's row after the error
        QTest::addColumn<QString>("closed");      // the check's row at the end
        // "Fechar" writes the header in the items' transaction; "Gravar" writes it before them
        QTest::newRow("Fechar") << "B_Conferir"
                                << "A|||||"
                                << "F|<user>|<today>|991|1|7091";
        QTest::newRow("Gravar") << "B_Gravar"
                                << "A|||991|1|"
                                << "A|||991|1|7091";
    }
    void failingItemWriteRollsBackTheWholeSave() {
        QFETCH(QString, action);
        QFETCH(QString, afterError);
        QFETCH(QString, closed);
        fx.start();
        // The second item's quantity is refused by the database.
        fx.exec(
            QStringLiteral("ALTER TABLE kavro_mat.item_conferencia_fisica_oc"
                           " ADD CONSTRAINT ck_quantidade_plausivel CHECK (quantidade_conferida < 1000)"));
        fx.invoice(7091, 991, QStringLiteral("1"));
        waitingCheck(9091, 109);
        fx.openScreen();

        QString storedAfterError, countedAfterError;
        bool itemsEditing = false;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("991"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("1000"));
            child<QToolButton>(w, action)->click();
        });
        // Only "Fechar" asks for the review. It does so on both attempts, so the step is queued
        // once before the error and once after the correction.
        const bool fechar = action == QLatin1String("B_Conferir");
        if (fechar) driver.form(kRevisao, confirmReview);
        driver.error();
        driver.form(kCompras, [&](QWidget* w) {
            storedAfterError = checkRow(9091);
            countedAfterError = quantities(9091);
            // The dataset has to stay in edit state after the error. That keeps the refused row
            // pending, so the corrected value goes out with the next save.
            itemsEditing = static_cast<TF_ConferenciaFisicaRedespachoComprasDetalhe*>(w)
                               ->Q_ItemConferenciaFisica->state() == platform::DataSetState::Edit;
            typeIntoCell(items(w), 1, kQuantidade,
                         QStringLiteral("7"));  // corrected, then the same button again
            // The same button is pressed again and nothing but the refused quantity is retyped.
            // One recorded error in total shows that this second attempt went through.
            child<QToolButton>(w, action)->click();
        });
        if (fechar) driver.form(kRevisao, confirmReview);
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.errors, QStringList{"Um valor informado não é permitido."});
        QVERIFY2(driver.technical.value(0).contains(QLatin1String("ck_quantidade_plausivel")),
                 qPrintable(driver.technical.value(0)));
        QCOMPARE(countedAfterError,
                 QStringLiteral(","));  // the first item's write went back with the second's
        // After a failed "Gravar" number and series are stored but the link is still empty,
        // because linking comes after the items. After a failed "Fechar" the row is as it was
        // before.
        QCOMPARE(storedAfterError, afterError);
        QVERIFY(itemsEditing);
        QCOMPARE(quantities(9091), QStringLiteral("5,7"));
        QCOMPARE(checkRow(9091), closed.replace(QLatin1String("<user>"), TestDatabase::user())
                                     .replace(QLatin1String("<today>"), serverDay()));
    }

    void quantityStillBeingTypedIsKept_data() {
        QTest::addColumn<bool>("redispatch");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("situation");  // the check's or the redispatch's afterwards
        QTest::newRow("purchase, Fechar") << false << "B_Conferir"
                                          << "F";
        QTest::newRow("purchase, Gravar") << false << "B_Gravar"
                                          << "A";
        QTest::newRow("purchase, Sair with a document") << false << "B_Sair"
                                                        << "A";
        QTest::newRow("redispatch, Fechar") << true << "B_Conferir"
                                            << "F";
        // "Sair" leaves a redispatch without a situation, since it saves counts and decides
        // nothing. "Fechar" in the row before sets it to F.
        QTest::newRow("redispatch, Sair") << true << "B_Sair"
                                          << "";
    }
    // The receiver types a quantity and goes straight to a toolbar button with the mouse, the
    // cell still being edited: the quantity counts as typed.
    void quantityStillBeingTypedIsKept() {
        QFETCH(bool, redispatch);
        QFETCH(QString, action);
        QFETCH(QString, situation);
        fx.start();
        if (redispatch) {
            fx.order(201, {{"redespacho", "1"}});
            fx.items(201, {{501, 10, 0}, {502, 4, 0}});
        } else {
            fx.invoice(7111, 903, QStringLiteral("1"));
            waitingCheck(9111, 111);
        }
        fx.openScreen();
        if (redispatch) fx.clickTab(1);
        bool editing = false;
        ModalDriver driver;
        driver.form(redispatch ? kRedespacho : kCompras, [&](QWidget* w) {
            if (!redispatch) {
                // Filled in before the cell is opened. Doing it afterwards would move the focus
                // out of the editor that this test needs to keep open.
                typeInto(edit(w, "Edt_Documento"), QStringLiteral("903"));
                typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            }
            // The final false leaves the editor open with "25" in it, and the returned value tells
            // whether the cell accepted the typing.
            editing = typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("25"), false);
            // By default a QToolButton takes focus from the Tab key and not from a click, so the
            // editor does not lose the focus and commit by itself. The form must fetch the text
            // before it saves.
            QTest::mouseClick(child<QToolButton>(w, action), Qt::LeftButton);
        });
        // the count still being typed is the one reviewed
        if (action == QLatin1String("B_Conferir")) driver.form(kRevisao, confirmReview);
        if (!redispatch) selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY(editing);
        if (redispatch) {
            QCOMPARE(redispatchQuantities(201), QStringLiteral("25,"));
            // Only the first part is compared, the situation; the user and the day are covered by
            // other tests. An empty part means that it is still NULL.
            QCOMPARE(redispatchRow(201).section(QLatin1Char('|'), 0, 0), situation);
        } else {
            QCOMPARE(quantities(9111), QStringLiteral("25,"));
            QCOMPARE(checkRow(9111).section(QLatin1Char('|'), 0, 0), situation);
        }
    }

    void enterMovesOnToTheNextRow_data() {
        QTest::addColumn<bool>("redispatch");
        QTest::newRow("purchase check") << false;
        QTest::newRow("redispatch") << true;
    }
    // The receiver counts row after row: a quantity typed and entered with Enter leaves the
    // cursor on the next row's quantity.
    void enterMovesOnToTheNextRow() {
        QFETCH(bool, redispatch);
        fx.start();
        if (redispatch) {
            fx.order(201, {{"redespacho", "1"}});
            fx.items(201, {{501, 10, 0}, {502, 4, 0}, {503, 2, 0}});
        } else {
            waitingCheck(9111, 111);
            // Adds a third material to the check, so that row 1 is not the last one and stopping
            // there differs from running to the end.
            fx.checkItems(9111, 111, {{503, QVariant()}});
        }
        fx.openScreen();
        if (redispatch) fx.clickTab(1);
        int datasetRow = -1, gridRow = -1;
        QString shown;
        ModalDriver driver;
        driver.form(redispatch ? kRedespacho : kCompras, [&](QWidget* w) {
            DBGrid* grid = items(w);
            grid->setFocus();
            typeIntoCell(grid, 0, kQuantidade, QStringLiteral("7"));
            // The condition is false for good, so this simply runs the event loop for 100
            // milliseconds before the positions are read.
            waitUntil([] { return false; }, 100);  // whatever the grid does after the key
            datasetRow = grid->dataSet()->currentRow();
            gridRow = grid->currentIndex().row();
            shown = cellText(grid, 0, kQuantidade);
            w->close();
        });
        if (!redispatch) selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(shown, QStringLiteral("7"));
        // From row 0 the cursor must be on row 1 in both the dataset and the grid. A 0 would mean
        // that Enter did not move on, and a 2 that it moved twice.
        QCOMPARE(datasetRow, 1);
        QCOMPARE(gridRow, 1);
    }

    // "Fechar" writes the header, the items, the invoice link and the new situation in one
    // transaction. When the database refuses any of them nothing stays written, the error reaches
    // the error dialog, and everything typed is still in the form: the next "Fechar" writes it all.
    void fecharWritesAllOrNothing_data() {
        QTest::addColumn<QString>("cause");  // what makes the database refuse, before the form opens
        QTest::addColumn<QString>("cure");   // what takes it away, before the second "Fechar"
        QTest::addColumn<QString>("message");
        // The places are the message, an optional column restriction and the table. With "OF
        // situacao" the trigger fires only for an UPDATE that sets the situation, so the header,
        // the items and the link are written first and the closing itself is refused.
        const QString refuse = QStringLiteral(
            "CREATE FUNCTION public.recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " RAISE EXCEPTION '%1'; END $$;"
            "CREATE TRIGGER tr_recusa BEFORE UPDATE %2 ON kavro_mat.%3 FOR EACH ROW EXECUTE FUNCTION "
            "public.recusa();");
        // Removing the trigger is enough as a cure; the function stays behind without being
        // called.
        const QString cure = QStringLiteral("DROP TRIGGER tr_recusa ON kavro_mat.%1");
        QTest::newRow("the closing, last of all")
            << refuse.arg("Fechamento bloqueado pelo fiscal", "OF situacao", "conferencia_fisica_oc")
            << cure.arg("conferencia_fisica_oc") << "Fechamento bloqueado pelo fiscal";
        QTest::newRow("the items") << refuse.arg("Itens bloqueados pelo fiscal", "",
                                                 "item_conferencia_fisica_oc")
                                   << cure.arg("item_conferencia_fisica_oc")
                                   << "Itens bloqueados pelo fiscal";
        // A second invoice with number 903 and series 1 for the same supplier and company makes
        // the link ambiguous. Deleting 7112 leaves 7111 as the one match.
        QTest::newRow("the invoice link: two invoices match")
            << "INSERT INTO kavro_mat.nota_entrada (sequencial_nota_entrada, nota_entrada, serie,"
               " codigo_fornecedor, codigo_empresa, situacao) VALUES (7112, 903, '1', 10, 1, 'A')"
            << "DELETE FROM kavro_mat.nota_entrada WHERE sequencial_nota_entrada = 7112"
            << "Mais de um registro encontrado onde se esperava apenas um. Verifique os dados informados.";
    }
    void fecharWritesAllOrNothing() {
        QFETCH(QString, cause);
        QFETCH(QString, cure);
        QFETCH(QString, message);
        fx.start();
        fx.invoice(7111, 903, QStringLiteral("1"));
        waitingCheck(9111, 111);
        fx.exec(cause);
        fx.openScreen();
        QString stored, state, shown;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("903"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("4"));
            // Typed with a comma as in pt_BR. The grid shows it again as "2,5", while the database
            // text compared at the end reads "2.5".
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("2,5"));
            button(w, "B_Conferir")->click();
        });
        driver.form(kRevisao, confirmReview);
        driver.error();
        driver.form(kCompras, [&](QWidget* w) {
            // The check's row and its counts are read together while the form is open. "A|||||/,"
            // therefore stands for a header, items and link that are all back where they began.
            stored = checkRow(9111) + QLatin1Char('/') + quantities(9111);
            state = formState(w);
            shown = edit(w, "Edt_Documento")->text() + QLatin1Char('|') + edit(w, "Edt_Serie")->text() +
                    QLatin1Char('|') + cellText(items(w), 0, kQuantidade) + QLatin1Char('|') +
                    cellText(items(w), 1, kQuantidade);
            // The obstacle is removed while the form is still open, so the second "Fechar" works
            // with exactly what the first one left in it.
            fx.exec(cure);
            button(w, "B_Conferir")->click();  // the same "Fechar" again, nothing retyped
        });
        driver.form(kRevisao, confirmReview);
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.errors, QStringList{message});
        QCOMPARE(stored, QStringLiteral("A|||||/,"));  // nothing written
        QCOMPARE(state, QStringLiteral("&Fechar|enabled|editable"));
        QCOMPARE(shown, QStringLiteral("903|1|4|2,5"));  // nothing typed is lost
        QCOMPARE(checkRow(9111), QStringLiteral("F|%1|%2|903|1|7111").arg(TestDatabase::user(), serverDay()));
        QCOMPARE(quantities(9111), QStringLiteral("4,2.5"));
    }

    // The database refuses the change of a redispatch's situation after the items were written:
    // the items stay written, the error reaches the error dialog and the form stays open.
    void refusedRedispatchClosingKeepsTheSavedItems() {
        fx.start();
        // The trigger runs on updates of the order but raises only when the situation changes. IS
        // DISTINCT FROM treats NULL as a value, so going from no situation to F counts as a
        // change, which a plain <> would not notice.
        fx.exec(QStringLiteral(
            "CREATE FUNCTION public.bloqueia_fechamento() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
            " IF NEW.situacao_redespacho IS DISTINCT FROM OLD.situacao_redespacho THEN"
            " RAISE EXCEPTION 'Fechamento bloqueado pelo fiscal'; END IF;"
            " RETURN NEW; END $$;"
            "CREATE TRIGGER tr_bloqueia BEFORE UPDATE ON kavro_mat.ordem_compra FOR EACH ROW EXECUTE "
            "FUNCTION "
            "public.bloqueia_fechamento();"));
        fx.order(201, {{"redespacho", "1"}});
        fx.items(201, {{501, 10, 0}, {502, 4, 0}});
        fx.openScreen();
        fx.clickTab(1);
        // The list as it was before the attempt. It is compared with the list read while the form
        // is open, after the refused closing.
        const QStringList listBefore = fx.redispatchRows();
        QString stored, state;
        QStringList listWhileOpen;
        ModalDriver driver;
        driver.form(kRedespacho, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("6"));
            button(w, "B_Conferir")->click();
        });
        driver.form(kRevisao, confirmReview);
        driver.error();
        driver.form(kRedespacho, [&](QWidget* w) {
            stored = redispatchRow(201) + '/' + redispatchQuantities(201);
            state = formState(w);
            listWhileOpen = fx.redispatchRows();
            w->close();
        });
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.errors, QStringList{"Fechamento bloqueado pelo fiscal"});
        // The situation part is empty but the 6 is stored. Unlike "Fechar" on a purchase check, a
        // redispatch saves its items in a step of their own before it changes the situation.
        QCOMPARE(stored, QStringLiteral("||/6,"));
        QCOMPARE(state, QStringLiteral("&Fechar|enabled|editable"));
        QCOMPARE(listWhileOpen, listBefore);  // the screen was not searched again
    }

    void redispatchOrderMustBeAccepted_data() {
        QTest::addColumn<QString>("opened");  // the redispatch situation when the form opens
        QTest::addColumn<QString>("then");    // and when "Fechar" is pressed
        QTest::addColumn<QString>("warning");
        // The blank at the end belongs to the message; the comparison is exact, so it must stay.
        const QString refused = QStringLiteral(
            "Aviso|2|Operação não permitida! O Redespacho desta Ordem de Compra foi Recusado! ");
        const QString notAccepted = QStringLiteral(
            "Aviso|2|Operação não permitida! Esta Ordem de Compra é de Redespacho e não passou pela Tela de "
            "Controle para o Aceite!");
        QTest::newRow("refused meanwhile") << "A"
                                           << "R" << refused;
        QTest::newRow("waiting again meanwhile") << "A"
                                                 << "P" << notAccepted;
        QTest::newRow("without situation meanwhile") << "A"
                                                     << "" << notAccepted;
        // Nothing changes between opening and closing in this row. A concluded redispatch lets the
        // form open on an open check but is not accepted when "Fechar" is pressed.
        QTest::newRow("concluded") << "C"
                                   << "C" << notAccepted;
    }
    void redispatchOrderMustBeAccepted() {
        QFETCH(QString, opened);
        QFETCH(QString, then);
        QFETCH(QString, warning);
        fx.start();
        fx.invoice(7101, 555, QStringLiteral("1"));
        fx.order(110, {{"redespacho", "1"}, {"situacao_redespacho", sqlText(opened)}});
        fx.items(110, {{501, 10, 0}, {502, 4, 0}});
        fx.check(9101, 110, QStringLiteral("A"));
        fx.checkItems(9101, 110, {{501, QVariant()}, {502, QVariant()}});
        fx.openScreen();
        QCOMPARE(fx.purchaseRows(), QStringList{"110:9101:Aguardando"});

        QString stored, storedCounted;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("555"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            // Changed while the form is open, so "Fechar" has to read the situation anew. An empty
            // `then` is written as NULL and not as an empty string, to cover an order without a
            // situation.
            fx.exec(QStringLiteral("UPDATE kavro_mat.ordem_compra SET situacao_redespacho = %1 WHERE "
                                   "numero_ordem_compra = 110")
                        .arg(then.isEmpty() ? QStringLiteral("NULL") : sqlText(then)));
            button(w, "B_Conferir")->click();
        });
        // The warning follows the click directly. No review step is queued, so the acceptance is
        // checked before the counts are put up for confirmation.
        driver.box();
        driver.form(kCompras, [&](QWidget* w) {
            stored = checkRow(9101);
            storedCounted = quantities(9101);
            w->close();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{warning});
        // The document, the series and the count typed beforehand are not stored: the refusal
        // comes before the first write.
        QCOMPARE(stored, QStringLiteral("A|||||"));
        QCOMPARE(storedCounted, QStringLiteral(","));
    }

    void sairKeepsQuantitiesOnlyWithADocumentShown_data() {
        QTest::addColumn<QString>("documento");
        QTest::addColumn<QString>("counted");
        // The text in the document edit decides at the moment "Sair" is pressed. With it empty,
        // the 5 in the grid is dropped without a question.
        QTest::newRow("document empty: quantities discarded") << ""
                                                              << ",";
        QTest::newRow("document typed: quantities kept, document not") << "321"
                                                                       << "5,";
    }
    void sairKeepsQuantitiesOnlyWithADocumentShown() {
        QFETCH(QString, documento);
        QFETCH(QString, counted);
        fx.start();
        waitingCheck(9121, 112);
        fx.openScreen();
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            typeInto(edit(w, "Edt_Documento"), documento);
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("1"));
            button(w, "B_Sair")->click();
        });
        selectPurchase(0);
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(quantities(9121), counted);
        // In both rows the header stays empty. "Sair" saves at most the counts, so a document or
        // series typed into the edits is not carried into the check.
        QCOMPARE(checkRow(9121), QStringLiteral("A|||||"));
        QCOMPARE(fx.purchaseRows(), QStringList{"112:9121:Aguardando"});
    }

    // A redispatch is closed with nothing counted, reopened in a second opening and left with
    // "Sair". The list is watched to show when the screen searches again.
    void redispatchIsClosedAndReopened() {
        fx.start(1, QStringLiteral("3 days"));
        fx.order(201, {{"redespacho", "1"}});
        fx.items(201, {{501, 10, 0}, {502, 4, 0}});
        fx.openScreen();
        fx.clickTab(1);
        QCOMPARE(fx.redispatchRows(), QStringList{"201:Aguardando"});

        // What the screen's redispatch list holds each time it is read while a detail form is open.
        QStringList refreshes;
        // layoutReset can also arrive when the list is merely being closed, hence the test for
        // active(). The modal check limits the record to moments when the redispatch form is the
        // window in front.
        const auto watch = connect(fx.screen->Q_Redespacho, &platform::DataSet::layoutReset, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (fx.screen->Q_Redespacho->active() && modal && modal->objectName() == kRedespacho)
                refreshes << fx.redispatchRows().join(QLatin1Char(';'));
        });
        // The connection's context is the test object, which outlives this function, while the
        // lambda writes to a local list. Disconnecting on every way out, a failed assertion
        // included, keeps it from writing to a list that is gone.
        auto unwatch = qScopeGuard([&] { disconnect(watch); });

        QString openedState, materials, header;
        ModalDriver driver;
        driver.form(kRedespacho, [&](QWidget* w) {
            openedState = formState(w);
            header = headerTexts(w);
            for (int r = 0; r < items(w)->model()->rowCount(); ++r)
                materials += cellText(items(w), r, QStringLiteral("Material")) + ' ';
            w->grab().save(screenshotPath(QStringLiteral("redespacho_detalhe.png")));
            // A redispatch may be closed without a single count. No warning or review window
            // follows, whereas a purchase check refuses this.
            button(w, "B_Conferir")->click();  // "Fechar" with nothing counted
        });
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(openedState, QStringLiteral("&Fechar|enabled|editable"));
        QCOMPARE(
            header,
            QStringLiteral("Detalhes Conferência Física de Suprimentos|( 01) Frigorífico Serra Azul - Matriz|"
                           "10 - Salinas do Norte Ltda.|%1|%2|2025/201|Aguardando")
                .arg(fx.today.addDays(-10).toString(QStringLiteral("dd/MM/yyyy")),
                     fx.today.toString(QStringLiteral("dd/MM/yyyy"))));
        QCOMPARE(materials, QStringLiteral("501 502 "));  // the procedure prepared the items
        QCOMPARE(redispatchRow(201), QStringLiteral("F|%1|%2").arg(TestDatabase::user(), serverDay()));
        QCOMPARE(refreshes, QStringList{"201:Conferência Física"});  // before the form closed
        QCOMPARE(fx.redispatchRows(), QStringList{"201:Conferência Física"});

        QString closedState, reopenedState, reopenedRow;
        ModalDriver again;
        again.form(kRedespacho, [&](QWidget* w) {
            closedState = formState(w);
            button(w, "B_Conferir")->click();  // "Reabrir"
        });
        again.form(kRedespacho, [&](QWidget* w) {
            reopenedState = formState(w);
            reopenedRow = redispatchRow(201);
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("3"));
            button(w, "B_Sair")->click();  // "Sair" saves what was typed
        });
        conferir();
        QVERIFY2(again.finish(), qPrintable(again.report()));
        QCOMPARE(closedState, QStringLiteral("&Reabrir|enabled|read-only"));
        QCOMPARE(reopenedState, QStringLiteral("&Fechar|enabled|editable"));
        // Reopening sets the situation to P and clears the user and the date. It does not return
        // to NULL, which the order had before its first closing, though the list calls both
        // "Aguardando".
        QCOMPARE(reopenedRow, QStringLiteral("P||"));
        // The list gained one entry per change of situation. The final "Sair" saved a count
        // without changing the situation and added none.
        QCOMPARE(refreshes, (QStringList{"201:Conferência Física", "201:Aguardando"}));
        QCOMPARE(redispatchQuantities(201), QStringLiteral(",3"));
        QCOMPARE(redispatchRow(201), QStringLiteral("P||"));
    }

    // The situation is stored before the screen's list is searched again. A search that is refused
    // must therefore not undo the closing, and the form stays open with the warning.
    void redispatchClosedWhileTheDateRangeIsWrong() {
        fx.start();
        fx.order(201, {{"redespacho", "1"}});
        fx.items(201, {{501, 10, 0}});
        fx.openScreen();
        fx.clickTab(1);
        QCOMPARE(fx.redispatchRows(), QStringList{"201:Aguardando"});
        // The clerk changed the dates after the search: the screen refuses its next one.
        child<platform::ui::DBDateEdit>(fx.screen, QStringLiteral("edtDataInicial"))
            ->setDate(fx.today.addDays(1));
        QString stored;
        bool open = false;
        ModalDriver driver;
        // Closing without counts leads straight to the search, so the only box in the script is
        // the one about the dates.
        driver.form(kRedespacho, [&](QWidget* w) { button(w, "B_Conferir")->click(); });
        driver.box();
        driver.form(kRedespacho, [&](QWidget* w) {
            open = w->isVisible();
            stored = redispatchRow(201);
            w->close();
        });
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{"Aviso|2|Data Final deve ser maior que a Data Inicial!"});
        QVERIFY(open);
        QCOMPARE(stored, QStringLiteral("F|%1|%2").arg(TestDatabase::user(),
                                                       serverDay()));  // changed before the search
        // The search was refused and the list kept its old rows, so it still says "Aguardando"
        // although the database already holds F.
        QCOMPARE(fx.redispatchRows(), QStringList{"201:Aguardando"});
    }

    void failingRedispatchItemWriteChangesNoSituation() {
        fx.start();
        // Accepts 5 and refuses 1000, so the first item can be written and the second cannot.
        fx.exec(
            QStringLiteral("ALTER TABLE kavro_mat.ordem_compra_redespacho"
                           " ADD CONSTRAINT ck_quantidade_plausivel CHECK (quantidade_conferida < 1000)"));
        fx.order(201, {{"redespacho", "1"}});
        fx.items(201, {{501, 10, 0}, {502, 4, 0}});
        fx.openScreen();
        fx.clickTab(1);
        QString stored;
        QStringList listWhileOpen;
        ModalDriver driver;
        driver.form(kRedespacho, [&](QWidget* w) {
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("5"));
            typeIntoCell(items(w), 1, kQuantidade, QStringLiteral("1000"));
            button(w, "B_Conferir")->click();
        });
        driver.form(kRevisao, confirmReview);
        driver.error();
        driver.form(kRedespacho, [&](QWidget* w) {
            stored = redispatchRow(201) + QLatin1Char('/') + redispatchQuantities(201);
            listWhileOpen = fx.redispatchRows();
            w->close();
        });
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.errors, QStringList{"Um valor informado não é permitido."});
        // The 5 was acceptable on its own but went back with the refused 1000. The items are saved
        // together, and the situation is changed only after they have succeeded.
        QCOMPARE(stored, QStringLiteral("||/,"));  // no item kept, situation untouched
        QCOMPARE(listWhileOpen, QStringList{"201:Aguardando"});
    }

    void decidedRedispatchIsReadOnly_data() {
        // The decided situations are not on the list by default. Each row therefore names the box
        // that has to be ticked before its order can be found.
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("box");
        QTest::newRow("accepted") << "A"
                                  << "CkB_Aceito";
        QTest::newRow("refused") << "R"
                                 << "CkB_Recusado";
        QTest::newRow("concluded") << "C"
                                   << "CkB_Concluido";
    }
    void decidedRedispatchIsReadOnly() {
        QFETCH(QString, situacao);
        QFETCH(QString, box);
        fx.start();
        fx.order(202, {{"redespacho", "1"}, {"situacao_redespacho", sqlText(situacao)}});
        fx.items(202, {{501, 10, 0}, {502, 4, 0}, {503, 2, 0}});
        // Counted at an earlier opening, before 503 was ordered; every rewrite is logged.
        fx.exec(
            QStringLiteral(
                "INSERT INTO kavro_mat.ordem_compra_redespacho (ano_ordem_compra, numero_ordem_compra, "
                "codigo_material,"
                " quantidade_conferida) VALUES (%1, 202, 501, 2), (%1, 202, 502, 3);"
                "CREATE TABLE public.regravacao (codigo_material numeric, antes numeric, depois numeric);"
                "CREATE FUNCTION public.registra_regravacao() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                " INSERT INTO public.regravacao VALUES (NEW.codigo_material, OLD.quantidade_conferida, "
                "NEW.quantidade_conferida);"
                " RETURN NEW; END $$;"
                "CREATE TRIGGER tr_regravacao AFTER UPDATE ON kavro_mat.ordem_compra_redespacho"
                " FOR EACH ROW EXECUTE FUNCTION public.registra_regravacao();")
                .arg(kAno));
        fx.openScreen();
        fx.clickTab(1);
        // The box has to be ticked before the search. The size check below it then makes sure that
        // "Conferir" has the order to open.
        fx.setBox(box, true);
        fx.button(QStringLiteral("B_Localiza"))->click();
        QCOMPARE(fx.redispatchRows().size(), 1);

        QString state;
        int rows = 0;
        // Starts as true so that the assertion fails unless the step really tried to type and was
        // refused.
        bool typed = true;
        ModalDriver driver;
        driver.form(kRedespacho, [&](QWidget* w) {
            state = formState(w);
            rows = items(w)->model()->rowCount();
            typed = typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("9"));
            button(w, "B_Sair")->click();
        });
        conferir();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(state, QStringLiteral("&Reabrir|disabled|read-only"));
        // Two count rows were inserted above and three are shown: opening added the one for
        // material 503, although the redispatch is already decided.
        QCOMPARE(rows, 3);  // the procedure ran on this opening too
        QVERIFY(!typed);
        // "Sair" wrote the current item back as it was.
        QCOMPARE(fx.column("SELECT codigo_material || ':' || trim_scale(antes) || ':' || trim_scale(depois) "
                           "FROM public.regravacao"),
                 QStringLiteral("501:2:2"));
        // The two earlier counts are unchanged and 503 was added without a quantity, which gives
        // the empty third part.
        QCOMPARE(redispatchQuantities(202), QStringLiteral("2,3,"));
        QCOMPARE(redispatchRow(202), situacao + QStringLiteral("||"));
    }
};

// Creates the application object and runs the slots of the class. The generated moc code is
// included after it because a class with Q_OBJECT defined in a .cpp needs its meta-object compiled
// in the same unit, where the class is visible.
QTEST_MAIN(TstCheckDetail)
#include "tst_check_detail.moc"
