#include <libpq-fe.h>
#include <QFile>
#include <QScopeGuard>

#include "host_interface/shared_routines.h"
#include "platform/ui/data_widgets.h"
#include "supply_fixture.h"

using namespace supply;
using platform::dateOf;
using platform::toTDateTime;
using platform::ui::DBDateEdit;
using platform::ui::DBGrid;

// The check screen "Conferência Física de Suprimentos" on the private PostgreSQL: its two lists
// filtered by the situation boxes and the date range, the toolbar buttons that follow the lists,
// and the errors and warnings of a search, all driven through the screen's own widgets.
class TstCheckScreen : public QObject {
    Q_OBJECT

    Fixture fx;

    DBGrid* compras() { return child<DBGrid>(fx.screen, QStringLiteral("View_Compras")); }
    DBGrid* redespachos() { return child<DBGrid>(fx.screen, QStringLiteral("View_Redespacho")); }
    QToolButton* button(const char* name) { return fx.button(QLatin1String(name)); }
    QTabWidget* tabs() { return child<QTabWidget>(fx.screen, QStringLiteral("PgC_Suprimentos")); }
    void setBox(const char* name, bool checked) { fx.setBox(QLatin1String(name), checked); }
    void localiza() { button("B_Localiza")->click(); }
    void clickTab(int index) { fx.clickTab(index); }
    void setDates(int fromDays, int toDays) {
        child<DBDateEdit>(fx.screen, QStringLiteral("edtDataInicial"))->setDate(fx.today.addDays(fromDays));
        child<DBDateEdit>(fx.screen, QStringLiteral("edtDataFinal"))->setDate(fx.today.addDays(toDays));
    }
    QStringList purchaseRows() { return fx.purchaseRows(); }
    QStringList redispatchRows() { return fx.redispatchRows(); }

    // Orders of company 1 due today, one for each way an order can stand on the purchase list.
    void purchasePlant() {
        const QString yesterday = fx.day(-1);
        auto closed = [&](int invoice) {
            return QMap<QString, QString>{{"usuario_fechamento", "'ana'"},
                                          {"data_fechamento", yesterday},
                                          {"sequencial_nota_entrada", QString::number(invoice)}};
        };
        fx.invoice(7021, 21, "1", "F");
        fx.invoice(7041, 41, "1", "A");
        fx.invoice(7051, 51, "1", "F");
        fx.invoice(7061, 61, "1", "A");
        fx.invoice(7121, 121, "1", "F");
        fx.order(101);  // no check
        // a partial receipt: its only check is concluded, the order is half received
        fx.order(102, {{"ano_processo", QString::number(kAno)}, {"numero_processo", "9102"}});
        fx.items(102, {{501, 10, 5}});
        fx.exec(QStringLiteral("INSERT INTO kavro_mat.ordem_compra_entregue (ano_ordem_compra, "
                               "numero_ordem_compra, data_entrega)"
                               " VALUES (%1, 102, %2)")
                    .arg(kAno)
                    .arg(yesterday));
        fx.check(9021, 102, "C", closed(7021));
        fx.order(103);
        fx.check(9031, 103, "A");
        fx.order(104);
        fx.check(9041, 104, "F", closed(7041));
        fx.order(105);
        fx.check(9051, 105, "C", closed(7051));  // concluded, invoice closed
        fx.order(106);
        fx.check(9061, 106, "C", closed(7061));  // concluded, invoice still open
        fx.order(107);
        fx.check(9071, 107, "C", {{"usuario_fechamento", "'ana'"}});  // closing date missing
        fx.order(108);
        fx.check(9081, 108, "C", {{"data_fechamento", yesterday}});            // closing user missing
        fx.order(109, {{"redespacho", "1"}, {"situacao_redespacho", "'A'"}});  // accepted redispatch
        fx.order(110, {{"redespacho", "1"}, {"situacao_redespacho", "'P'"}});  // redispatch not accepted
        fx.order(111, {{"aprovado", "'N'"}});
        fx.order(112);
        fx.check(9121, 112, "F", closed(7121));  // closed, and so is its invoice
        fx.order(113, {{"codigo_empresa", "2"}});
        fx.order(114, {{"previsao_entrega", fx.day(1)}});
    }

    // Redispatch orders of company 1 due today in every redispatch situation.
    void redispatchPlant() {
        const QString yesterday = fx.day(-1);
        auto redispatch = [&](int numero, const QString& situacao, QMap<QString, QString> more = {}) {
            more.insert("redespacho", "1");
            more.insert("situacao_redespacho",
                        situacao.isEmpty() ? QStringLiteral("NULL") : sqlText(situacao));
            fx.order(numero, more);
        };
        redispatch(201, {});
        redispatch(202, "P");
        redispatch(203, "F",
                   {{"usuario_fechamento_redespacho", "'ana'"}, {"data_fechamento_redespacho", yesterday}});
        redispatch(204, "F", {{"usuario_fechamento_redespacho", "'ana'"}});
        redispatch(205, "F", {{"data_fechamento_redespacho", yesterday}});
        redispatch(206, "F");
        redispatch(207, "A");
        redispatch(208, "R");
        redispatch(209, "C");
        redispatch(210, "P", {{"aprovado", "'N'"}});
        fx.order(211);
    }

    // The demo plant's files, as they are, on a connection of their own.
    void loadDemo() {
        PGconn* conn = PQconnectdb(fx.tdb->connectionString().toUtf8().constData());
        auto finish = qScopeGuard([&] { PQfinish(conn); });
        if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
        auto run = [&](const QByteArray& sql, const QString& what) {
            PGresult* r = PQexec(conn, sql.constData());
            const ExecStatusType st = PQresultStatus(r);
            const QString err = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                throw std::runtime_error((what + QStringLiteral(": ") + err).toStdString());
        };
        run("SET client_min_messages = warning; SET cf.demo_factor = '1'", QStringLiteral("settings"));
        QDir dir(QStringLiteral(CF_SOURCE_DIR "/server/postgresql/demo"));
        const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        if (files.isEmpty()) throw std::runtime_error("no demo files");
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read a demo file");
            run(file.readAll(), name);
        }
    }

    // `count` orders of company 1 due today without a check, numbered from 1001.
    void manyOrders(int count) {
        fx.exec(QStringLiteral("INSERT INTO kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra,"
                               " codigo_empresa, data_emissao, codigo_fornecedor, previsao_entrega,"
                               " sequencial_local_entrega, aprovado, redespacho)"
                               " SELECT %1, 1000 + g, 1, %2, 10, %3, 1, 'S', 0 FROM generate_series(1, %4) g")
                    .arg(kAno)
                    .arg(fx.day(-10), fx.day())
                    .arg(count));
    }
    // The screen as the export creates it, before it shows: its creation listed the purchases.
    void createScreen() { fx.screen = new TF_ConferenciaFisicaRedespacho(nullptr); }

private slots:
    void cleanup() { fx.stop(); }

    void purchaseListFollowsTheSituationBoxes_data() {
        QTest::addColumn<bool>("aguardando");
        QTest::addColumn<bool>("conferencia");
        QTest::addColumn<bool>("concluido");
        QTest::addColumn<QStringList>("rows");
        const QString w = QStringLiteral("Aguardando"), cf = QStringLiteral("Conferência Física"),
                      c = QStringLiteral("Concluído");
        QTest::newRow("as the screen opens")
            << true << true << false << QStringList{"101:-:" + w,     "102:-:" + w, "103:9031:" + w,
                                                    "104:9041:" + cf, "109:-:" + w, "112:9121:" + w};
        QTest::newRow("only Aguardando")
            << true << false << false
            << QStringList{"101:-:" + w, "102:-:" + w, "103:9031:" + w, "109:-:" + w};
        QTest::newRow("Aguardando unchecked")
            << false << true << true
            << QStringList{"102:9021:" + c, "104:9041:" + cf, "105:9051:" + c, "106:9061:" + w,
                           "112:9121:" + w};
        QTest::newRow("only Concluído")
            << false << false << true << QStringList{"102:9021:" + c, "105:9051:" + c, "106:9061:" + w};
        QTest::newRow("all three: the partial receipt twice")
            << true << true << true << QStringList{"101:-:" + w,    "102:-:" + w,     "102:9021:" + c,
                                                   "103:9031:" + w, "104:9041:" + cf, "105:9051:" + c,
                                                   "106:9061:" + w, "109:-:" + w,     "112:9121:" + w};
        QTest::newRow("none") << false << false << false << QStringList{};
    }
    void purchaseListFollowsTheSituationBoxes() {
        QFETCH(bool, aguardando);
        QFETCH(bool, conferencia);
        QFETCH(bool, concluido);
        QFETCH(QStringList, rows);
        fx.start();
        purchasePlant();
        fx.openScreen();
        const QStringList opening = purchaseRows();
        setBox("CkB_AguardandoCompra", aguardando);
        setBox("CkB_ConferenciaFisicaCompra", conferencia);
        setBox("CkB_ConcluidoCompra", concluido);
        QCOMPARE(purchaseRows(), opening);  // a box alone changes nothing until the next search
        localiza();
        QCOMPARE(purchaseRows(), rows);
        QCOMPARE(button("B_Conferir")->isEnabled(), !rows.isEmpty());
        QCOMPARE(button("B_ImprimirEtiqueta")->isEnabled(), !rows.isEmpty());
    }

    void redispatchListFollowsTheSituationBoxes_data() {
        QTest::addColumn<QList<bool>>(
            "boxes");  // Aguardando, Conferência Física, Aceito, Recusado, Concluído
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("as the tab opens")
            << QList<bool>{true, true, false, false, false}
            << QStringList{"201:Aguardando", "202:Aguardando", "203:Conferência Física"};
        QTest::newRow("every box: a closing without its user or date is under none")
            << QList<bool>{true, true, true, true, true}
            << QStringList{"201:Aguardando", "202:Aguardando", "203:Conferência Física",
                           "207:Aceito",     "208:Recusado",   "209:Concluído"};
        QTest::newRow("only Conferência Física")
            << QList<bool>{false, true, false, false, false} << QStringList{"203:Conferência Física"};
        QTest::newRow("decided by others") << QList<bool>{false, false, true, true, true}
                                           << QStringList{"207:Aceito", "208:Recusado", "209:Concluído"};
    }
    void redispatchListFollowsTheSituationBoxes() {
        QFETCH(QList<bool>, boxes);
        QFETCH(QStringList, rows);
        fx.start();
        redispatchPlant();
        fx.openScreen();
        clickTab(1);
        QCOMPARE(tabs()->currentWidget()->objectName(), QStringLiteral("TabS_Redespachos"));
        const char* names[] = {"CkB_Aguardando", "CkB_ConferenciaFisica", "CkB_Aceito", "CkB_Recusado",
                               "CkB_Concluido"};
        for (int i = 0; i < 5; ++i) setBox(names[i], boxes.at(i));
        localiza();
        QCOMPARE(redispatchRows(), rows);
        QCOMPARE(button("B_Conferir")->isEnabled(), !rows.isEmpty());
    }

    void dateRangeIsInclusiveAtMidnight_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("from");  // days from the fifth day ahead
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("purchases, one day") << 0 << 0 << 0 << QStringList{"301"};
        QTest::newRow("purchases, from the day before") << 0 << -1 << 0 << QStringList{"305", "303", "301"};
        QTest::newRow("purchases, to the day after") << 0 << 0 << 1 << QStringList{"301", "302", "304"};
        QTest::newRow("redispatches, one day") << 1 << 0 << 0 << QStringList{"401"};
        QTest::newRow("redispatches, from the day before")
            << 1 << -1 << 0 << QStringList{"405", "403", "401"};
        QTest::newRow("redispatches, to the day after") << 1 << 0 << 1 << QStringList{"401", "402", "404"};
    }
    void dateRangeIsInclusiveAtMidnight() {
        QFETCH(int, tab);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, numbers);
        fx.start();
        const int d = 5;
        const QList<QPair<int, QString>> due{{1, fx.day(d)},
                                             {2, fx.day(d, "14:30:00")},
                                             {3, fx.day(d - 1, "23:59:59")},
                                             {4, fx.day(d + 1)},
                                             {5, fx.day(d - 1)}};
        for (const auto& [n, when] : due) {
            fx.order(300 + n, {{"previsao_entrega", when}});
            fx.order(400 + n, {{"previsao_entrega", when}, {"redespacho", "1"}});
        }
        fx.openScreen();
        if (tab == 1) clickTab(1);
        setDates(d + from, d + to);
        localiza();
        DBGrid* grid = tab == 0 ? compras() : redespachos();
        QStringList got;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            got << cellText(grid, r, QStringLiteral("Número"));
        QCOMPARE(got, numbers);
    }

    void finalDateBeforeInitialDateWarns() {
        fx.start();
        fx.order(101);
        fx.openScreen();
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
        fx.order(102);  // due today too, but only a search would show it
        auto* inicial = child<DBDateEdit>(fx.screen, QStringLiteral("edtDataInicial"));
        auto* final_ = child<DBDateEdit>(fx.screen, QStringLiteral("edtDataFinal"));
        inicial->setDate(fx.today.addDays(1));
        inicial->setFocus();
        ModalDriver driver;
        driver.box();
        localiza();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{"Aviso|2|Data Final deve ser maior que a Data Inicial!"});
        QCOMPARE(fx.screen->focusWidget(), final_);
        QVERIFY(fx.screen->Qr_Compras->active());
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});  // the list was not searched again

        inicial->setDate(fx.today);  // equal days are accepted
        localiza();
        QCOMPARE(purchaseRows(), (QStringList{"101:-:Aguardando", "102:-:Aguardando"}));
    }

    void conferirFollowsTheRedispatchList() {
        fx.start();
        fx.order(101);
        fx.order(201, {{"redespacho", "1"}, {"situacao_redespacho", "'P'"}});
        fx.openScreen();
        QVERIFY(button("B_Conferir")->isEnabled());
        // The state of "Conferir" each time the redispatch list has just been read.
        QList<bool> whenRead;
        const auto watch = connect(fx.screen->Q_Redespacho, &platform::DataSet::layoutReset, this, [&] {
            if (fx.screen->Q_Redespacho->active()) whenRead << button("B_Conferir")->isEnabled();
        });
        auto unwatch = qScopeGuard([&] { disconnect(watch); });
        clickTab(1);
        QCOMPARE(whenRead, QList<bool>{false});  // switching disabled it before the search
        QCOMPARE(redispatchRows(), QStringList{"201:Aguardando"});
        QVERIFY(button("B_Conferir")->isEnabled());
        QVERIFY(button("B_ImprimirEtiqueta")->isEnabled());

        setBox("CkB_Aguardando", false);
        localiza();
        QCOMPARE(redispatchRows(), QStringList{});
        QVERIFY(!button("B_Conferir")->isEnabled());
        QVERIFY(!button("B_ImprimirEtiqueta")->isEnabled());

        setBox("CkB_Aguardando", true);
        localiza();
        QCOMPARE(redispatchRows(), QStringList{"201:Aguardando"});
        QVERIFY(button("B_Conferir")->isEnabled());

        clickTab(0);  // back on the purchases, their search sets both buttons
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
        QVERIFY(button("B_Conferir")->isEnabled());
        QVERIFY(button("B_ImprimirEtiqueta")->isEnabled());
    }

    void emptyPurchaseListStartsNothing() {
        fx.start();
        fx.order(101, {{"previsao_entrega", fx.day(1)}});
        fx.openScreen();
        QCOMPARE(purchaseRows(), QStringList{});
        QVERIFY(!button("B_Conferir")->isEnabled());
        QVERIFY(!button("B_ImprimirEtiqueta")->isEnabled());

        setDates(1, 1);
        localiza();
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
        QVERIFY(button("B_Conferir")->isEnabled());
        QVERIFY(button("B_ImprimirEtiqueta")->isEnabled());
        setDates(0, 0);
        localiza();
        QCOMPARE(purchaseRows(), QStringList{});
        QVERIFY(!button("B_Conferir")->isEnabled());
        QVERIFY(!button("B_ImprimirEtiqueta")->isEnabled());

        ModalDriver driver;  // nothing may open
        DBGrid* grid = compras();
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(grid->viewport()->width() / 2, 10));
        fx.screen->View_RedespachoDblClick();  // the handler itself, on the empty list
        QTest::qWait(100);
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(fx.scalar("SELECT count(*) FROM kavro_mat.conferencia_fisica_oc").toInt(), 0);
    }

    void databaseErrorWhileOpeningAList_data() {
        QTest::addColumn<int>("tab");         // where the user is when the table goes
        QTest::addColumn<bool>("switchTab");  // the user switches to the redispatches instead of searching
        QTest::newRow("Localiza on the purchases") << 0 << false;
        QTest::newRow("Localiza on the redispatches") << 1 << false;
        QTest::newRow("switching to the redispatches") << 0 << true;
    }
    void databaseErrorWhileOpeningAList() {
        QFETCH(int, tab);
        QFETCH(bool, switchTab);
        fx.start();
        fx.order(101);
        fx.order(201, {{"redespacho", "1"}});
        fx.openScreen();
        if (tab == 1) clickTab(1);
        QVERIFY(button("B_Conferir")->isEnabled());
        fx.exec(QStringLiteral("DROP TABLE kavro_mat.local_entrega CASCADE"));  // both lists read it

        ModalDriver driver;
        driver.error();
        if (switchTab)
            clickTab(1);
        else
            localiza();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(
            driver.errors,
            QStringList{"Objeto do banco de dados não encontrado. Verifique a versão do banco de dados."});
        QVERIFY2(driver.technical.value(0).contains(QLatin1String("local_entrega")),
                 qPrintable(driver.technical.value(0)));
        const bool redispatches = tab == 1 || switchTab;
        platform::Query* list = redispatches ? fx.screen->Q_Redespacho : fx.screen->Qr_Compras;
        QVERIFY(!list->active());
        QCOMPARE((redispatches ? redespachos() : compras())->model()->rowCount(), 0);
        // Nothing can be started from a closed list: no lit button, and the handlers do nothing.
        QVERIFY(!button("B_Conferir")->isEnabled());
        QVERIFY(!button("B_ImprimirEtiqueta")->isEnabled());
        ModalDriver nothing;
        fx.screen->View_RedespachoDblClick();
        fx.screen->B_ConferirClick();
        QVERIFY2(nothing.finish(), qPrintable(nothing.report()));
    }

    void errorWhileTheScreenIsCreated() {
        fx.start();
        fx.order(101);
        fx.exec(QStringLiteral("DROP TABLE kavro_mat.local_entrega CASCADE"));  // the first search reads it
        ModalDriver driver;
        driver.error();
        fx.openScreen();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(
            driver.errors,
            QStringList{"Objeto do banco de dados não encontrado. Verifique a versão do banco de dados."});
        QVERIFY(!fx.screen->Qr_Compras->active());
        QCOMPARE(child<DBDateEdit>(fx.screen, QStringLiteral("edtDataFinal"))->date(), fx.today);
        QCOMPARE(
            child<platform::ui::DBLookupCombo>(fx.screen, QStringLiteral("cmbEmpresa"))->keyValue().toInt(),
            1);
        // The buttons start disabled and no search lit them: "Conferir" never runs on the closed list.
        QVERIFY(!button("B_Conferir")->isEnabled());
        QVERIFY(!button("B_ImprimirEtiqueta")->isEnabled());
        ModalDriver nothing;
        fx.screen->B_ConferirClick();
        QVERIFY2(nothing.finish(), qPrintable(nothing.report()));
        QCOMPARE(fx.scalar("SELECT count(*) FROM kavro_mat.conferencia_fisica_oc").toInt(), 0);
    }

    // The company box shows the session's company only when the clerk may work with it; otherwise
    // it shows none (never another company's orders) until the clerk chooses one.
    void companySelectorShowsOnlyWhatItSelected_data() {
        QTest::addColumn<int>("session");           // the session's company (0: none)
        QTest::addColumn<QList<int>>("permitted");  // the clerk's companies (empty: a superuser)
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("rows");
        const QString matriz = QStringLiteral("( 01) Frigorífico Serra Azul - Matriz");
        const QString filial = QStringLiteral("( 02) Frigorífico Serra Azul - Filial");
        QTest::newRow("session without company") << 0 << QList<int>{} << "" << QStringList{};
        QTest::newRow("company not permitted") << 2 << QList<int>{1} << "" << QStringList{};
        QTest::newRow("company permitted")
            << 2 << QList<int>{1, 2} << filial << QStringList{"102:-:Aguardando"};
        QTest::newRow("superuser") << 1 << QList<int>{} << matriz << QStringList{"101:-:Aguardando"};
    }
    void companySelectorShowsOnlyWhatItSelected() {
        QFETCH(int, session);
        QFETCH(QList<int>, permitted);
        QFETCH(QString, shown);
        QFETCH(QStringList, rows);
        fx.start(session, {}, {}, permitted);
        fx.order(101);
        fx.order(102, {{"codigo_empresa", "2"}});
        fx.openScreen();
        auto* empresa = child<platform::ui::DBLookupCombo>(fx.screen, QStringLiteral("cmbEmpresa"));
        QCOMPARE(empresa->currentText(), shown);
        QCOMPARE(empresa->keyValue().isNull(), shown.isEmpty());
        QCOMPARE(purchaseRows(), rows);
        QCOMPARE(button("B_Conferir")->isEnabled(), !rows.isEmpty());
        // The clerk chooses a company of the box: its orders are listed.
        empresa->setCurrentIndex(empresa->findText(QStringLiteral("( 01) Frigorífico Serra Azul - Matriz")));
        localiza();
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
    }

    // A date-time column shows a date when the time is midnight, and its whole text otherwise:
    // columns are never narrower than what they show.
    void emissionShowsWholeInItsColumn() {
        fx.start();
        fx.order(101, {{"data_emissao", fx.day(-10)}});
        fx.order(102, {{"data_emissao", fx.day(-10, QStringLiteral("09:15:00"))}});
        fx.openScreen();
        DBGrid* grid = compras();
        const QString day = fx.today.addDays(-10).toString(QStringLiteral("dd/MM/yyyy"));
        QCOMPARE(cellText(grid, 0, QStringLiteral("Emissão")), day);
        QCOMPARE(cellText(grid, 1, QStringLiteral("Emissão")), day + QStringLiteral(" 09:15:00"));
        for (int c = 0; c < grid->columnCount(); ++c)
            for (int r = 0; r < 2; ++r) {
                const QString text = grid->model()->index(r, c).data().toString();
                QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(text),
                         qPrintable(grid->column(c).caption() + QStringLiteral(": ") + text));
            }
    }

    // With the connection lost, "Localiza" tells the clerk in the error's own words (the database
    // cannot compose a message), and nothing can be started from the closed list.
    void lostConnectionIsToldOnLocaliza() {
        fx.start();
        fx.order(101);
        fx.openScreen();
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
        fx.loseHostConnection();
        ModalDriver driver;
        driver.error();
        localiza();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QVERIFY2(driver.errors.value(0).startsWith(
                     QStringLiteral("Não foi possível obter a mensagem do banco de dados. O erro foi:")),
                 qPrintable(driver.errors.value(0)));
        // the operator's words; the driver's own (English) only in the technical text
        QVERIFY2(driver.errors.value(0).contains(QStringLiteral("A conexão com o banco de dados foi perdida.")),
                 qPrintable(driver.errors.value(0)));
        QVERIFY2(driver.technical.value(0).contains(QLatin1String("terminat")) ||
                     driver.technical.value(0).contains(QLatin1String("connection")),
                 qPrintable(driver.technical.value(0)));
        QVERIFY2(driver.technical.value(0).contains(QLatin1String("supply_check/qr_compras")),
                 qPrintable(driver.technical.value(0)));
        QVERIFY(!fx.screen->Qr_Compras->active());
        QVERIFY(!button("B_Conferir")->isEnabled());
    }

    void listsTheChosenCompany() {
        fx.start(2);  // the session's company
        fx.order(101);
        fx.order(102, {{"codigo_empresa", "2"}});
        fx.order(201, {{"codigo_empresa", "2"}, {"redespacho", "1"}});
        fx.openScreen();
        auto* empresa = child<platform::ui::DBLookupCombo>(fx.screen, QStringLiteral("cmbEmpresa"));
        QCOMPARE(empresa->currentText(), QStringLiteral("( 02) Frigorífico Serra Azul - Filial"));
        QCOMPARE(purchaseRows(), QStringList{"102:-:Aguardando"});
        empresa->setCurrentIndex(empresa->findText(QStringLiteral("( 01) Frigorífico Serra Azul - Matriz")));
        QCOMPARE(purchaseRows(), QStringList{"102:-:Aguardando"});  // only a search changes the list
        localiza();
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
        clickTab(1);
        QCOMPARE(redispatchRows(), QStringList{});
        empresa->setCurrentIndex(empresa->findText(QStringLiteral("( 02) Frigorífico Serra Azul - Filial")));
        localiza();
        QCOMPARE(redispatchRows(), QStringList{"201:Aguardando"});
    }

    void failingStartReachesTheErrorDialog_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("after");  // the list once the error was answered
        QTest::newRow("purchases: the list is searched again") << 0 << QStringList{};
        QTest::newRow("redispatches: the list stays as it was") << 1 << QStringList{"201:Aguardando"};
    }
    void failingStartReachesTheErrorDialog() {
        QFETCH(int, tab);
        QFETCH(QStringList, after);
        fx.start();
        fx.order(101);
        fx.order(201, {{"redespacho", "1"}});
        fx.openScreen();
        if (tab == 1) clickTab(1);
        // The order goes away after it was listed: the database procedure refuses to start it.
        fx.exec(QStringLiteral("DELETE FROM kavro_mat.ordem_compra WHERE numero_ordem_compra IN (101, 201)"));
        ModalDriver driver;
        driver.error();  // and no detail form
        button("B_Conferir")->click();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        const QString numero = tab == 0 ? QStringLiteral("101") : QStringLiteral("201");
        QCOMPARE(driver.errors,
                 QStringList{QStringLiteral("Ordem de Compra %1/%2 não encontrada.").arg(kAno).arg(numero)});
        QCOMPARE(tab == 0 ? purchaseRows() : redispatchRows(), after);
    }

    // A long purchase list shows its first rows at creation and the others while the screen answers
    // its user; the session's connection serves the screen's other statements meanwhile.
    void longPurchaseListFillsWhileTheScreenAnswers() {
        fx.start();
        manyOrders(3000);
        createScreen();
        platform::Query* list = fx.screen->Qr_Compras;
        QVERIFY(list->fetching());
        const int first = list->recordCount();
        QVERIFY2(first > 0 && first < 3000, qPrintable(QString::number(first)));
        QCOMPARE(compras()->model()->rowCount(), first);
        QVERIFY(button("B_Conferir")->isEnabled());
        QVERIFY(button("B_ImprimirEtiqueta")->isEnabled());
        // Another statement on the session's connection while the list is still being read.
        QCOMPARE(dateOf(DataHoraServidor()), toTDateTime(fx.today));
        fx.screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(fx.screen));
        QTRY_VERIFY_WITH_TIMEOUT(!list->fetching(), 120000);
        QCOMPARE(list->recordCount(), 3000);
        const QStringList rows = purchaseRows();
        QCOMPARE(rows.size(), 3000);
        QCOMPARE(rows.first(), QStringLiteral("1001:-:Aguardando"));
        QCOMPARE(rows.last(), QStringLiteral("4000:-:Aguardando"));
        QCOMPARE(list->recNo(), 1);
    }

    // Leaving a list before it is whole stops its statement and leaves the session's connection free.
    void leavingTheListBeforeItIsWhole_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("screen closed") << "close";
        QTest::newRow("Localiza again") << "localiza";
        QTest::newRow("connection adopted again") << "dbsync";
    }
    void leavingTheListBeforeItIsWhole() {
        QFETCH(QString, how);
        fx.start();
        manyOrders(3000);
        fx.order(101);
        createScreen();
        QVERIFY(fx.screen->Qr_Compras->fetching());
        if (how == QLatin1String("close")) {
            delete fx.screen.data();
        } else if (how == QLatin1String("localiza")) {
            setDates(-1, -1);  // nothing due yesterday
            localiza();
            QVERIFY(!fx.screen->Qr_Compras->fetching());
            QCOMPARE(purchaseRows(), QStringList{});
        } else {
            DBSync(0, &fx.host, 0);
            // The screen reads its list again on the connection adopted anew.
            QVERIFY(fx.screen->Qr_Compras->active());
        }
        QTest::qWait(50);  // packets that a dropped list had queued find nothing to do
        QCOMPARE(dateOf(DataHoraServidor()), toTDateTime(fx.today));
        QCOMPARE(fx.hostScalar(QStringLiteral("SELECT 41 + 1")).toInt(), 42);
        if (fx.screen) {
            QTRY_VERIFY_WITH_TIMEOUT(!fx.screen->Qr_Compras->fetching(), 120000);
            QCOMPARE(fx.screen->Qr_Compras->recordCount(), how == QLatin1String("localiza") ? 0 : 3001);
        }
    }

    // The session ends while the list is read: the error dialog tells it as it tells a failed
    // search, and the list is closed with nothing to start from it.
    void sessionEndsWhileTheListFills() {
        fx.start();
        manyOrders(5000);
        createScreen();
        QVERIFY(fx.screen->Qr_Compras->fetching());
        ModalDriver driver;
        driver.error();
        fx.loseHostConnection();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.errors.size(), 1);
        QVERIFY2(driver.errors.value(0).startsWith(
                     QStringLiteral("Não foi possível obter a mensagem do banco de dados. O erro foi:")),
                 qPrintable(driver.errors.value(0)));
        QVERIFY(!fx.screen->Qr_Compras->active());
        QVERIFY(!fx.screen->Qr_Compras->fetching());
        QCOMPARE(compras()->model()->rowCount(), 0);
        QVERIFY(!button("B_Conferir")->isEnabled());
        QVERIFY(!button("B_ImprimirEtiqueta")->isEnabled());
    }

    // Esc in an open drop-down list or calendar closes that one and nothing more; with nothing
    // open it leaves the screen, as "Sair" does.
    void escClosesOnlyWhatIsOpen_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("Local de Entrega list") << "cmbEmpresa";
        QTest::newRow("initial date calendar") << "edtDataInicial";
        QTest::newRow("final date calendar") << "edtDataFinal";
    }
    void escClosesOnlyWhatIsOpen() {
        QFETCH(QString, control);
        fx.start();
        fx.order(101);
        fx.openScreen();
        activate(fx.screen);
        auto* widget = child<QWidget>(fx.screen, control);
        widget->setFocus();
        QTRY_COMPARE(
            QApplication::focusWidget() == widget || widget->isAncestorOf(QApplication::focusWidget()), true);
        if (auto* date = qobject_cast<DBDateEdit*>(widget))  // the calendar opens from the arrow
            QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
        else
            QTest::keyClick(widget, Qt::Key_F4);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QApplication::activePopupWidget()->grab().save(
            screenshotPath(QStringLiteral("esc_popup_%1.png").arg(control)));
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTest::qWait(50);
        QVERIFY(fx.screen);
        QVERIFY2(fx.screen->isVisible(), "Esc in the pop-up closed the screen");
        QCOMPARE(purchaseRows(), QStringList{"101:-:Aguardando"});
        activate(fx.screen);  // the keyboard is the screen's again
        pressKey(Qt::Key_Escape);
        QTRY_VERIFY(!fx.screen->isVisible());
    }

    // The dates are typed as in the plant's other date editors: a click anywhere into the text
    // (or Ctrl+A after it) and the digits fill the date from the day on; "/" moves on.
    void datesAreTyped_data() {
        QTest::addColumn<QString>("start");  // where the click lands: "day" or "year"; "ctrl+a" after it
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("click on the year, digits") << "year"
                                                   << "20122026" << QDate(2026, 12, 20);
        QTest::newRow("click on the day, digits") << "day"
                                                  << "01022027" << QDate(2027, 2, 1);
        QTest::newRow("Ctrl+A, digits") << "ctrl+a"
                                        << "15082026" << QDate(2026, 8, 15);
        QTest::newRow("slashes move on") << "year"
                                         << "5/3/2027" << QDate(2027, 3, 5);
    }
    void datesAreTyped() {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        fx.start();
        fx.openScreen();
        activate(fx.screen);
        auto* edit = child<DBDateEdit>(fx.screen, QStringLiteral("edtDataInicial"));
        QLineEdit* text = edit->findChild<QLineEdit*>();
        QVERIFY(text);
        const int x = start == QLatin1String("day") ? 8 : text->width() * 3 / 4;
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
        QTRY_VERIFY(edit->hasFocus());
        if (start == QLatin1String("ctrl+a")) QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->date(), date);
        if (start == QLatin1String("year"))
            fx.screen->grab().save(screenshotPath(QStringLiteral("data_digitada.png")));
        // The typed date is the search's: the final date typed before it warns.
        auto* final_ = child<DBDateEdit>(fx.screen, QStringLiteral("edtDataFinal"));
        QTest::mouseClick(final_->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(8, text->height() / 2));
        QTest::keyClicks(final_, date.addDays(-1).toString(QStringLiteral("ddMMyyyy")));
        QCOMPARE(final_->date(), date.addDays(-1));
        ModalDriver driver;
        driver.box();
        localiza();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.boxes, QStringList{"Aviso|2|Data Final deve ser maior que a Data Inicial!"});
    }

    // The demo's box number pictures are those its labels take: a box number has the picture of
    // the company that owns the label's production line, and the label form prints on line 0. So
    // the demo defines no picture that no line reaches, and line 0's is the 'CX' of its labels.
    void demoBoxNumberPicturesAreTheLabels() {
        fx.start(1, {}, [this] { loadDemo(); });
        QCOMPARE(
            fx
                .scalar(QStringLiteral(
                    "SELECT coalesce(string_agg(p.codigo_empresa::text, ','), '')"
                    " FROM kavro_pcp.parametro_numero_etiqueta p WHERE NOT EXISTS"
                    " (SELECT 1 FROM kavro_pcp.linha_producao l WHERE l.codigo_empresa = p.codigo_empresa)"))
                .toString(),
            QString());
        QCOMPARE(
            fx.scalar(QStringLiteral(
                          "SELECT p.formato_numero_caixa FROM kavro_pcp.linha_producao l"
                          " JOIN kavro_pcp.parametro_numero_etiqueta p ON p.codigo_empresa = l.codigo_empresa"
                          " WHERE l.id_linha_producao = 0"))
                .toString(),
            QStringLiteral("'CX'000000"));
    }

    void screenshotOfTheDemoPlant() {
        fx.start(1, {}, [this] { loadDemo(); });
        fx.openScreen();
        QVERIFY(fx.screen->isMaximized());
        QVERIFY2(fx.screen->Qr_Compras->recordCount() > 3, "the demo lists nothing today");
        QCOMPARE(compras()->model()->rowCount(), fx.screen->Qr_Compras->recordCount());
        QVERIFY(fx.screen->grab().save(screenshotPath(QStringLiteral("check_screen.png"))));
    }
};

QTEST_MAIN(TstCheckScreen)
#include "tst_check_screen.moc"
