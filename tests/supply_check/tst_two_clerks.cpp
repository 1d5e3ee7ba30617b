/*
 * Plays two users against one PostgreSQL database and checks that the second user's stale screen
 * overwrites nothing. A test plants an order through the fixture, opens the host's screen, and
 * queues handlers on a ModalDriver before clicking the button that opens the detail form. In the
 * stale-form tests the first handler runs A's SQL while B's form is already loaded, then makes B's
 * edits and clicks. A later handler records how the form looks after the reload and leaves it.
 * Form state, messages and stored rows are then compared with the data row. One further test races
 * two database sessions without any form.
 */
#include <QScopeGuard>
#include <atomic>
#include <thread>

#include "platform/ui/db_grid.h"
#include "supply_check/conferencia_fisica_redespacho_compras_detalhe.h"
#include "supply_fixture.h"

using namespace supply;
using platform::ui::DBGrid;

// Two receiving clerks on one order, at two workstations. Clerk B works this library's screens on
// the host's session, as the other tests do; clerk A is the other workstation: a database session
// of its own that writes what A's screens write. Each case is a row of what A does and what B
// does, with what B is shown and what the database holds at the end.
namespace {

// These names tell the driver which modal form a handler is for. The same name is queued twice in
// the stale-form tests, once for B's action and once for the form he is left with.
const QString kCompras = QStringLiteral("F_ConferenciaFisicaRedespachoComprasDetalhe");
const QString kRedespacho = QStringLiteral("F_ConferenciaFisicaRedespachoDetalhe");
const QString kQuantidade = QStringLiteral("Quantidade Conferida");
// Compared word for word with what the driver collected in its boxes list, so a change to the
// wording of the message has to be made here as well.
const QString kChanged = QStringLiteral(
    "Aviso|2|Outro usuário alterou esta conferência. Os dados foram atualizados; confira e repita a "
    "operação.");
const QString kRemoved = QStringLiteral(
    "Aviso|2|Outro usuário excluiu esta conferência ou um de seus itens. Os dados foram atualizados.");
// A's closing, and one made before both clerks opened the check.
const QString kClosedByA = QStringLiteral("2025-03-10 14:25:36");
// Differs from A's closing date, so a stored row tells whether it still carries the planted
// closing or the one A wrote later.
const QString kOldClosing = QStringLiteral("2024-01-31 10:37:12");
// A marker for the "after" column meaning that B's form went away by itself. It cannot be mistaken
// for a real state, because formState puts two '|' in its result.
const QString kClosed = QStringLiteral("closed");

// The purchase form and the redispatch form use the same grid name, so this helper serves the
// tests of both.
DBGrid* items(QWidget* form) {
    return child<DBGrid>(form, QStringLiteral("View_ItensOrdemCompra"));
}
QToolButton* button(QWidget* form, const char* name) {
    return child<QToolButton>(form, QLatin1String(name));
}
QLineEdit* edit(QWidget* form, const char* name) {
    return child<QLineEdit>(form, QLatin1String(name));
}
// "caption|enabled|editable" of the form's toolbar and quantity column.
QString formState(QWidget* form) {
    // One button both closes and reopens, so its caption tells which state the form believes it is
    // in: "&Fechar" goes with an editable quantity column, "&Reabrir" with a read-only one. An
    // open check gives "&Fechar|enabled|editable".
    QToolButton* conferir = button(form, "B_Conferir");
    DBGrid* grid = items(form);
    return conferir->text() + QLatin1Char('|') + (conferir->isEnabled() ? "enabled" : "disabled") +
           QLatin1Char('|') +
           (grid->column(columnOf(grid, kQuantidade)).readOnly() ? "read-only" : "editable");
}

}  // namespace

// Qt Test reuses one object for all its tests and runs cleanup after each data row, so every test
// body begins with start and builds its own data. Nothing planted for one row is meant to reach
// the next.
class TstTwoClerks : public QObject {
    Q_OBJECT

    Fixture fx;
    // A handle to a connection separate from the one the screens use, so A can hold a transaction
    // open while B works. It is set in start and given up in cleanup.
    QSqlDatabase clerkA;

    // What clerk A's workstation writes.
    void a(const QString& sql) {
        // One call may carry several statements separated by semicolons. Outside an explicit
        // BEGIN, PostgreSQL runs such a string as one transaction, so A's items and header change
        // together. A failing statement throws, since a write by A that silently did nothing would
        // turn a conflict case into a plain one.
        QSqlQuery q(clerkA);
        if (!q.exec(sql))
            throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    }
    void start(const std::function<void()>& plant) {
        // The fixture has to start first: plant writes through it, and fx.tdb is what opens A's
        // session. The session is opened last, once the data is in place.
        fx.start();
        plant();
        clerkA = fx.tdb->open(QStringLiteral("clerk_a"));
    }

    // Gives the ids as one comma-separated text in ascending order, so the last piece is the
    // highest id. Callers split it on the comma to count the checks.
    QString checksOf(int numero) {
        return fx.column(QStringLiteral("SELECT id_conferencia_fisica_oc FROM kavro_mat.conferencia_fisica_oc"
                                        " WHERE numero_ordem_compra = %1 ORDER BY 1")
                             .arg(numero));
    }
    // A check as stored: "situation|closing user|closing date|document|series".
    QString checkRow(int id) {
        // Each nullable column goes through coalesce because joining a NULL with || would make the
        // whole text NULL. A check closed by A reads "F|ESTOQUISTA_A|2025-03-10 14:25:36|2002|B",
        // an open one with a document "A|||1001|A", and a removed check is expected as an empty
        // text.
        return fx.column(
            QStringLiteral("SELECT situacao || '|' || coalesce(usuario_fechamento, '') || '|'"
                           " || coalesce(to_char(data_fechamento, 'YYYY-MM-DD HH24:MI:SS'), '') || '|'"
                           " || coalesce(numero_nota_entrada::text, '') || '|' || coalesce(serie, '')"
                           " FROM kavro_mat.conferencia_fisica_oc WHERE id_conferencia_fisica_oc = %1")
                .arg(id));
    }
    // Ordered by material, so 501 comes before 502. An item not yet counted shows as an empty
    // piece: "8," means 8 for 501 and NULL for 502. trim_scale drops trailing zeros, so a stored
    // 8.000 still compares equal to 8.
    QString quantities(int id) {
        return fx.column(
            QStringLiteral("SELECT trim_scale(quantidade_conferida) FROM kavro_mat.item_conferencia_fisica_oc"
                           " WHERE id_conferencia_fisica_oc = %1 ORDER BY codigo_material")
                .arg(id));
    }
    // A redispatch as stored: "situation|closing user|closing date".
    QString redispatchRow(int numero) {
        // The closing of a redispatch is kept on the order's own row, not in a separate check, so
        // the order number is enough to find it. A situation that is NULL shows as empty, which
        // makes "||" a redispatch with nothing recorded.
        return fx.column(
            QStringLiteral("SELECT coalesce(situacao_redespacho, '') || '|'"
                           " || coalesce(usuario_fechamento_redespacho, '') || '|'"
                           " || coalesce(to_char(data_fechamento_redespacho, 'YYYY-MM-DD HH24:MI:SS'), '')"
                           " FROM kavro_mat.ordem_compra WHERE numero_ordem_compra = %1")
                .arg(numero));
    }
    QString redispatchQuantities(int numero) {
        return fx.column(
            QStringLiteral("SELECT trim_scale(quantidade_conferida) FROM kavro_mat.ordem_compra_redespacho"
                           " WHERE numero_ordem_compra = %1 ORDER BY codigo_material")
                .arg(numero));
    }
    // Fills in what a data row cannot know in advance: the database user B works as, and today's
    // date. B's closing is expected at midnight, hence the fixed 00:00:00, while A's closings
    // carry a time of day. The text is taken by value, so the caller's string stays as it was.
    QString expected(QString text) const {
        return text.replace(QLatin1String("<B>"), TestDatabase::user())
            .replace(QLatin1String("<today>"),
                     fx.today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    }
    void selectPurchase(int row) {
        DBGrid* grid = child<DBGrid>(fx.screen, QStringLiteral("View_Compras"));
        grid->setCurrentIndex(grid->model()->index(row, 0));
        // The click that follows works on the dataset's current record, not on the grid's
        // highlight. Stopping here keeps a failed selection from looking like a wrong result of
        // the check itself.
        if (fx.screen->Qr_Compras->currentRow() != row)
            throw std::runtime_error("the row did not become current");
    }

private slots:
    // Runs after each data row, also when the row failed. The handle is dropped before the fixture
    // stops because Qt does not want a connection removed while a QSqlDatabase still refers to it.
    void cleanup() {
        clerkA = QSqlDatabase();
        fx.stop();
    }

    // Both clerks listed the order while it waited; A pressed "Conferir" first (and maybe went on),
    // then B pressed it on the row he still sees.
    void secondClerkLandsOnTheFirstClerksCheck_data() {
        // A comma-separated list of steps, carried out in order before B clicks. Both "close" and
        // "conclude" need "start" before them, because they look up the check it creates.
        QTest::addColumn<QString>("aDid");
        QTest::addColumn<bool>("ontoAsCheck");  // else a check of his own
        QTest::addColumn<int>("checks");        // of the order at the end
        QTest::addColumn<QString>("shown");     // B's form: state and document
        QTest::newRow("A did nothing") << "" << false << 1 << "&Fechar|enabled|editable|";
        QTest::newRow("A started the check") << "start" << true << 1 << "&Fechar|enabled|editable|";
        QTest::newRow("A counted and closed it")
            << "start,close" << true << 1 << "&Reabrir|enabled|read-only|2002";
        // A concluded check is not joined. B gets a new one, so the order ends with two checks and
        // B's form opens editable with no document.
        QTest::newRow("A's check was concluded meanwhile")
            << "start,conclude" << false << 2 << "&Fechar|enabled|editable|";
    }
    void secondClerkLandsOnTheFirstClerksCheck() {
        QFETCH(QString, aDid);
        QFETCH(bool, ontoAsCheck);
        QFETCH(int, checks);
        QFETCH(QString, shown);
        start([this] {
            fx.order(301);
            fx.items(301, {{501, 10, 0}, {502, 4, 0}});
        });
        fx.openScreen();
        QCOMPARE(fx.purchaseRows(), QStringList{"301:-:Aguardando"});

        // A subquery used as a value, so it must yield a single row. That holds because A's
        // "start" makes the first and, at that point, the only check of order 301.
        const QString check = QStringLiteral(
            "(SELECT id_conferencia_fisica_oc FROM kavro_mat.conferencia_fisica_oc WHERE numero_ordem_compra "
            "= 301)");
        for (const QString& step : aDid.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("start"))
                a(QStringLiteral("CALL kavro_mat.gera_conferencia_fisica_oc(%1, 301)").arg(kAno));
            else if (step == QLatin1String("close"))
                a(QStringLiteral(
                      "UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = 7"
                      " WHERE numero_ordem_compra = 301;"
                      "UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'F', numero_nota_entrada "
                      "= 2002, serie = 'B', usuario_fechamento = 'ESTOQUISTA_A', data_fechamento = "
                      "TIMESTAMP '%1' WHERE id_conferencia_fisica_oc = %2")
                      .arg(kClosedByA, check));
            else if (step == QLatin1String("conclude"))
                a(QStringLiteral("UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'C'"
                                 " WHERE id_conferencia_fisica_oc = %1")
                      .arg(check));
        }
        // Read before B clicks, so it holds A's check alone. It is empty when A did nothing.
        const QString asCheck = checksOf(301);

        QString opened, state;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            auto* form = static_cast<TF_ConferenciaFisicaRedespachoComprasDetalhe*>(w);
            // The id is read from the form's own header dataset, which shows which check B really
            // landed on. Two checks of the same order could look alike on the form.
            opened =
                form->Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asString();
            state = formState(w) + QLatin1Char('|') + edit(w, "Edt_Documento")->text();
            w->close();
        });
        selectPurchase(0);
        fx.button(QStringLiteral("B_Conferir"))->click();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));

        const QStringList ids = checksOf(301).split(QLatin1Char(','));
        QCOMPARE(ids.size(), checks);
        // Splitting an empty text gives a list with one empty piece, so with no check at all the
        // size above would still be 1 and ids.last() would be empty. This line is what makes that
        // case fail instead of comparing empty with empty.
        QVERIFY(!opened.isEmpty());
        if (ontoAsCheck)
            QCOMPARE(opened, asCheck);
        else
            QCOMPARE(opened, ids.last());  // the check B's start made
        QCOMPARE(state, shown);
    }

    // A's start is still running (its transaction holds the order) when B's start arrives: B's waits
    // for A's to end, then finds A's check and makes no second one.
    void startsAtTheSameMomentMakeOneCheck() {
        start([this] {
            fx.order(302);
            fx.items(302, {{501, 10, 0}});
        });
        // The explicit BEGIN keeps whatever locks the procedure takes until the COMMIT below.
        // Without it the CALL would commit at once and B would have nothing to wait for.
        a(QStringLiteral("BEGIN"));
        a(QStringLiteral("CALL kavro_mat.gera_conferencia_fisica_oc(%1, 302)").arg(kAno));

        // Both flags are written by the thread and polled here, so they are atomic. errorB is a
        // plain string and is read only after join, when the thread can no longer touch it.
        std::atomic<int> pidB{0};
        std::atomic<bool> doneB{false};
        QString errorB;
        const QString database = fx.tdb->name();
        // B needs a thread because his CALL blocks until A commits, and this thread is the one
        // that has to commit. The connection is created inside the thread since Qt allows a
        // connection to be used only by the thread that made it.
        std::thread b([&] {
            const QString name = QStringLiteral("clerk_b");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(TestDatabase::host());
                db.setPort(TestDatabase::port());
                db.setUserName(TestDatabase::user());
                db.setDatabaseName(database);
                if (db.open()) {
                    QSqlQuery q(db);
                    // The backend's process id is published before the CALL, so the main thread
                    // can look this session up in pg_stat_activity while it is blocked.
                    if (q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next())
                        pidB = q.value(0).toInt();
                    if (!q.exec(
                            QStringLiteral("CALL kavro_mat.gera_conferencia_fisica_oc(%1, 302)").arg(kAno)))
                        errorB = q.lastError().text();
                } else {
                    errorB = db.lastError().text();
                }
            }
            // The block above has ended by now, so the database handle and the query are destroyed
            // before the connection name is removed. doneB is set last, once there is nothing left
            // to do.
            QSqlDatabase::removeDatabase(name);
            doneB = true;
        });
        // B is running when its session waits for a lock, or has finished
        waitUntil([&] { return pidB != 0 || doneB; }, 10000);
        waitUntil(
            [&] {
                return doneB ||
                       fx.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND "
                                                "wait_event_type = 'Lock'")
                                     .arg(pidB.load()))
                               .toInt() == 1;
            },
            10000);
        // Must be read before the COMMIT. Afterwards B may finish at any moment and the answer
        // would say nothing about whether he had waited.
        const bool bWaited = !doneB;
        a(QStringLiteral("COMMIT"));
        // The join comes after the COMMIT, or it would wait for a thread that is itself waiting
        // for A. It comes before the checks because a failing QVERIFY returns from the function,
        // and destroying a thread that was not joined terminates the program.
        b.join();
        QVERIFY2(errorB.isEmpty(), qPrintable(errorB));
        // Without this check two starts that merely ran one after the other would also leave one
        // check, and the test would prove nothing about waiting.
        QVERIFY2(bWaited, "the second start did not wait for the first");
        QCOMPARE(checksOf(302).split(QLatin1Char(',')).size(), 1);
    }

    // B's purchase detail was loaded before A acted on the same check.
    void staleCheckFormWritesNothing_data() {
        // "A" plants an open check with no quantities, "F" one closed by 'ana' with 5 and 4
        // counted. "stored" has the form checkRow returns and "counted" the form quantities
        // returns.
        QTest::addColumn<QString>("initial");  // the check's situation when both opened it
        QTest::addColumn<QString>("aDoes");
        QTest::addColumn<QString>("bDoes");
        QTest::addColumn<QString>("bSees");   // the message B is given
        QTest::addColumn<QString>("after");   // B's form afterwards
        QTest::addColumn<QString>("stored");  // the check at the end
        QTest::addColumn<QString>("counted");
        const QString byA = QStringLiteral("F|ESTOQUISTA_A|") + kClosedByA;
        const QString reopenedState = QStringLiteral("&Fechar|enabled|editable");
        const QString closedState = QStringLiteral("&Reabrir|enabled|read-only");
        QTest::newRow("alone, B closes") << "A"
                                         << ""
                                         << "Fechar"
                                         << "" << kClosed << "F|<B>|<today>|3003|C"
                                         << "8,";
        // B has typed 8, document 3003 and series C, and none of it may arrive: the row keeps A's
        // closing with 2002 and B, and the items keep A's 7 and 3.
        QTest::newRow("A closed first, B closes") << "A"
                                                  << "close"
                                                  << "Fechar" << kChanged << closedState << byA + "|2002|B"
                                                  << "7,3";
        QTest::newRow("A closed first, B saves") << "A"
                                                 << "close"
                                                 << "Gravar" << kChanged << closedState << byA + "|2002|B"
                                                 << "7,3";
        // "Sair" saves first: the conflict keeps the form open, showing the check as A left it
        QTest::newRow("A closed first, B leaves") << "A"
                                                  << "close"
                                                  << "Sair" << kChanged << closedState << byA + "|2002|B"
                                                  << "7,3";
        // nothing of B's "Fechar" stays written, not even the document written before the items
        QTest::newRow("A counted first, B closes") << "A"
                                                   << "count"
                                                   << "Fechar" << kChanged << reopenedState << "A|||1001|A"
                                                   << "7,";
        // Here A touches the header and no item. B's 8 must still be refused, so both quantities
        // stay NULL and "counted" is a lone comma.
        QTest::newRow("A changed the document first, B saves")
            << "A"
            << "document"
            << "Gravar" << kChanged << reopenedState << "A|||2002|B"
            << ",";
        // With the check gone, both stored texts are empty. The form is expected to stay open and
        // read-only, and B gets the removal message instead of the one about a change.
        QTest::newRow("A removed the check, B closes") << "A"
                                                       << "remove"
                                                       << "Fechar" << kRemoved << closedState << ""
                                                       << "";
        QTest::newRow("alone, B reopens") << "F"
                                          << ""
                                          << "Reabrir"
                                          << "" << reopenedState << "A|||1001|A"
                                          << "5,4";
        // The check is already in the state B wanted, yet he still gets the message, because what
        // he asked to reopen is no longer what his form shows.
        QTest::newRow("A reopened first, B reopens") << "F"
                                                     << "reopen"
                                                     << "Reabrir" << kChanged << reopenedState << "A|||1001|A"
                                                     << "5,4";
        // The situation is "F" again when B clicks, the same letter his form loaded, so comparing
        // the situation alone would miss the change. The closing user, the date and the 9 counted
        // for 501 do differ, and A's second closing must survive.
        QTest::newRow("A reopened and closed again, B reopens")
            << "F"
            << "reopen,reclose"
            << "Reabrir" << kChanged << closedState << byA + "|1001|A"
            << "9,4";
    }
    void staleCheckFormWritesNothing() {
        QFETCH(QString, initial);
        QFETCH(QString, aDoes);
        QFETCH(QString, bDoes);
        QFETCH(QString, bSees);
        QFETCH(QString, after);
        QFETCH(QString, stored);
        QFETCH(QString, counted);
        const bool closed = initial == QLatin1String("F");
        start([&] {
            fx.order(303);
            fx.items(303, {{501, 10, 0}, {502, 4, 0}});
            // The values are pieces of SQL, not plain data: texts and timestamps carry their own
            // quotes, numbers do not.
            QMap<QString, QString> columns{{"numero_nota_entrada", "1001"}, {"serie", "'A'"}};
            if (closed) {
                columns.insert(QStringLiteral("usuario_fechamento"), QStringLiteral("'ana'"));
                columns.insert(QStringLiteral("data_fechamento"),
                               QStringLiteral("TIMESTAMP '%1'").arg(kOldClosing));
            }
            fx.check(9303, 303, initial, columns);
            fx.checkItems(
                9303, 303,
                {{501, closed ? QVariant(5) : QVariant()}, {502, closed ? QVariant(4) : QVariant()}});
        });
        fx.openScreen();
        // The extra box widens the search so that both open and closed checks are listed. Exactly
        // one row has to come back, because row 0 is what gets selected later.
        fx.setBox(QStringLiteral("CkB_ConferenciaFisicaCompra"), true);
        fx.button(QStringLiteral("B_Localiza"))->click();
        QCOMPARE(fx.purchaseRows().size(), 1);

        const QString where = QStringLiteral(" WHERE id_conferencia_fisica_oc = 9303");
        // The keys are the step words used in "aDoes". "close" changes items, situation and
        // document, while "reclose" leaves the document alone, which is why that case still
        // expects 1001 and A.
        QMap<QString, QString> aWrites{
            {"close",
             "UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = CASE codigo_material"
             " WHEN 501 THEN 7 ELSE 3 END" +
                 where +
                 ";"
                 "UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'F', usuario_fechamento = "
                 "'ESTOQUISTA_A', data_fechamento = TIMESTAMP '" +
                 kClosedByA +
                 "', numero_nota_entrada ="
                 " 2002, serie = 'B'" +
                 where},
            {"count", "UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = 7" + where +
                          " AND codigo_material = 501"},
            {"reclose", "UPDATE kavro_mat.item_conferencia_fisica_oc SET quantidade_conferida = 9" + where +
                            " AND codigo_material = 501;"
                            "UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'F', usuario_fechamento = "
                            "'ESTOQUISTA_A', data_fechamento = TIMESTAMP '" +
                            kClosedByA + "'" + where},
            {"document",
             "UPDATE kavro_mat.conferencia_fisica_oc SET numero_nota_entrada = 2002, serie = 'B'" + where},
            {"reopen",
             "UPDATE kavro_mat.conferencia_fisica_oc SET situacao = 'A', usuario_fechamento = NULL,"
             " data_fechamento = NULL" +
                 where},
            {"remove", "DELETE FROM kavro_mat.item_conferencia_fisica_oc" + where +
                           "; DELETE FROM kavro_mat.conferencia_fisica_oc" + where}};

        QString afterState;
        ModalDriver driver;
        driver.form(kCompras, [&](QWidget* w) {
            // A acts while B's form shows the check as it was
            for (const QString& step : aDoes.split(QLatin1Char(','), Qt::SkipEmptyParts))
                a(aWrites.value(step));
            // A closed check has a read-only quantity column, so B types nothing here and goes
            // straight to the button.
            if (bDoes == QLatin1String("Reabrir")) {
                button(w, "B_Conferir")->click();
                return;
            }
            // Row 0 is material 501, of which 10 were ordered. When leaving with "Sair" this one
            // quantity is B's whole pending change; the other actions also type a document and a
            // series.
            typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("8"));
            if (bDoes == QLatin1String("Sair")) {
                button(w, "B_Sair")->click();
                return;
            }
            typeInto(edit(w, "Edt_Documento"), QStringLiteral("3003"));
            typeInto(edit(w, "Edt_Serie"), QStringLiteral("C"));
            button(w, bDoes == QLatin1String("Gravar") ? "B_Gravar" : "B_Conferir")->click();
        });
        // Queued for every "Fechar" row, the conflicting ones included, so B is expected to go
        // through the review before he learns that A was first.
        if (bDoes == QLatin1String("Fechar")) driver.form(kRevisao, confirmReview);  // 8 counted of 10
        if (!bSees.isEmpty()) driver.box();
        if (after != kClosed)
            driver.form(kCompras, [&](QWidget* w) {
                // Taken from the form B is left with, after any message. Leaving must then work
                // without a new one, since the list of messages is compared as a whole below and
                // an extra box would fail the test.
                afterState = formState(w);
                button(w, "B_Sair")->click();
            });
        selectPurchase(0);
        fx.button(QStringLiteral("B_Conferir"))->click();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, bSees.isEmpty() ? QStringList() : QStringList{bSees});
        if (after != kClosed) QCOMPARE(afterState, after);
        QCOMPARE(checkRow(9303), expected(stored));
        QCOMPARE(quantities(9303), counted);
    }

    // B's redispatch detail was loaded before A acted on the same redispatch.
    void staleRedispatchFormWritesNothing_data() {
        // The columns mean the same as in the purchase test. "P" stands for a redispatch that is
        // not closed; the plant writes no situation for it.
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("aDoes");
        QTest::addColumn<QString>("bDoes");
        QTest::addColumn<QString>("bSees");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("counted");
        const QString byA = QStringLiteral("F|ESTOQUISTA_A|") + kClosedByA;
        QTest::newRow("alone, B closes") << "P"
                                         << ""
                                         << "Fechar"
                                         << "" << kClosed << "F|<B>|<today>"
                                         << "8,";
        QTest::newRow("A closed first, B closes")
            << "P"
            << "close"
            << "Fechar" << kChanged << "&Reabrir|enabled|read-only" << byA << "7,3";
        QTest::newRow("A closed first, B leaves")
            << "P"
            << "close"
            << "Sair" << kChanged << "&Reabrir|enabled|read-only" << byA << "7,3";
        // The stored text is "||" because neither the plant nor A's count writes a situation,
        // whereas a reopened redispatch is stored as "P||". The list at the end must show both as
        // "Aguardando".
        QTest::newRow("A counted first, B closes") << "P"
                                                   << "count"
                                                   << "Fechar" << kChanged << "&Fechar|enabled|editable"
                                                   << "||"
                                                   << "7,";
        QTest::newRow("alone, B reopens") << "F"
                                          << ""
                                          << "Reabrir"
                                          << ""
                                          << "&Fechar|enabled|editable"
                                          << "P||"
                                          << "5,4";
        QTest::newRow("A reopened first, B reopens") << "F"
                                                     << "reopen"
                                                     << "Reabrir" << kChanged << "&Fechar|enabled|editable"
                                                     << "P||"
                                                     << "5,4";
    }
    void staleRedispatchFormWritesNothing() {
        QFETCH(QString, initial);
        QFETCH(QString, aDoes);
        QFETCH(QString, bDoes);
        QFETCH(QString, bSees);
        QFETCH(QString, after);
        QFETCH(QString, stored);
        QFETCH(QString, counted);
        const bool closed = initial == QLatin1String("F");
        start([&] {
            QMap<QString, QString> columns{{"redespacho", "1"}};
            if (closed) {
                columns.insert(QStringLiteral("situacao_redespacho"), QStringLiteral("'F'"));
                columns.insert(QStringLiteral("usuario_fechamento_redespacho"), QStringLiteral("'ana'"));
                columns.insert(QStringLiteral("data_fechamento_redespacho"),
                               QStringLiteral("TIMESTAMP '%1'").arg(kOldClosing));
            }
            fx.order(401, columns);
            fx.items(401, {{501, 10, 0}, {502, 4, 0}});
            // A redispatch has its own item rows, planted here for both materials. An uncounted
            // quantity is written as the bare word NULL, so the database holds no value instead of
            // a zero.
            fx.exec(QStringLiteral("INSERT INTO kavro_mat.ordem_compra_redespacho (ano_ordem_compra, "
                                   "numero_ordem_compra, codigo_material, quantidade_conferida)"
                                   " VALUES (%1, 401, 501, %2), (%1, 401, 502, %3)")
                        .arg(kAno)
                        .arg(closed ? QStringLiteral("5") : QStringLiteral("NULL"),
                             closed ? QStringLiteral("4") : QStringLiteral("NULL")));
        });
        fx.openScreen();
        fx.clickTab(1);
        // Both boxes are ticked so that the one search finds an open as well as a closed
        // redispatch. Since a single row must come back, the later click needs no row selected
        // first.
        fx.setBox(QStringLiteral("CkB_Aguardando"), true);
        fx.setBox(QStringLiteral("CkB_ConferenciaFisica"), true);
        fx.button(QStringLiteral("B_Localiza"))->click();
        QCOMPARE(fx.redispatchRows().size(), 1);

        const QString order = QStringLiteral(" WHERE numero_ordem_compra = 401");
        QMap<QString, QString> aWrites{
            {"close",
             "UPDATE kavro_mat.ordem_compra_redespacho SET quantidade_conferida = CASE codigo_material"
             " WHEN 501 THEN 7 ELSE 3 END" +
                 order +
                 ";"
                 "UPDATE kavro_mat.ordem_compra SET situacao_redespacho = 'F', usuario_fechamento_redespacho"
                 " = 'ESTOQUISTA_A', data_fechamento_redespacho = TIMESTAMP '" +
                 kClosedByA + "'" + order},
            {"count", "UPDATE kavro_mat.ordem_compra_redespacho SET quantidade_conferida = 7" + order +
                          " AND codigo_material = 501"},
            {"reopen",
             "UPDATE kavro_mat.ordem_compra SET situacao_redespacho = 'P', usuario_fechamento_redespacho"
             " = NULL, data_fechamento_redespacho = NULL" +
                 order}};

        QString afterState;
        ModalDriver driver;
        driver.form(kRedespacho, [&](QWidget* w) {
            for (const QString& step : aDoes.split(QLatin1Char(','), Qt::SkipEmptyParts))
                a(aWrites.value(step));
            // Typing is skipped for a closed redispatch, whose column is read-only. This form gets
            // no document or series, so the 8 for material 501 is all B has pending, and
            // B_Conferir serves both "Fechar" and "Reabrir".
            if (!closed) typeIntoCell(items(w), 0, kQuantidade, QStringLiteral("8"));
            button(w, bDoes == QLatin1String("Sair") ? "B_Sair" : "B_Conferir")->click();
        });
        if (bDoes == QLatin1String("Fechar")) driver.form(kRevisao, confirmReview);  // 8 counted of 10
        if (!bSees.isEmpty()) driver.box();
        if (after != kClosed)
            driver.form(kRedespacho, [&](QWidget* w) {
                afterState = formState(w);
                button(w, "B_Sair")->click();
            });
        fx.button(QStringLiteral("B_Conferir"))->click();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, bSees.isEmpty() ? QStringList() : QStringList{bSees});
        if (after != kClosed) QCOMPARE(afterState, after);
        QCOMPARE(redispatchRow(401), expected(stored));
        QCOMPARE(redispatchQuantities(401), counted);
        // the screen's list shows the redispatch as it now stands
        QCOMPARE(fx.redispatchRows(),
                 QStringList{QStringLiteral("401:") +
                             (stored.startsWith(QLatin1Char('F')) ? "Conferência Física" : "Aguardando")});
    }
};

// Supplies main and runs the private slots as tests, with the slots ending in _data feeding their
// rows. The moc file is included below because the Q_OBJECT class is declared in this .cpp and not
// in a header.
QTEST_MAIN(TstTwoClerks)
#include "tst_two_clerks.moc"
