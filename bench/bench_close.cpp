// Closing a large check: a check of 500 items, every item counted in the detail form, closed with
// "Fechar" (the form's own code: header, items, checks, closing), against a raw batched update of
// the same rows and the same closing in one transaction, measured in the same run. Prints the
// statements and the write transactions the closing took.
//
//   bench_close "<libpq connection string>" [repetitions]
// The database must hold the demo plant (scripts/bench loads it).
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "bench_support.h"
#include "clerk.h"
#include "conferencia_fisica.h"
#include "platform/ui/worker.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/conferencia_fisica_redespacho_compras_detalhe.h"
#include "ui_TF_ConferenciaFisicaRedespachoComprasDetalhe.h"

namespace {

constexpr int kItems = 500;
QTextStream out(stdout);

// The quantity counted for item `i`.
double quantity(int i) {
    return 1 + i % 17;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        out << "usage: bench_close <connection string> [repetitions]\n";
        return 2;
    }
    const int repetitions = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString conninfo = QString::fromLocal8Bit(argv[1]);
    try {
        bench::Pg pg(conninfo);
        QSqlDatabase host = bench::openHost(conninfo, QStringLiteral("bench_host"));
        bench::exec(host, QStringLiteral("set_nls"));
        bench::exec(host, QStringLiteral("set_company"), {1});
        DBSync(0, &host, 0);
        bench::Clerk clerk;

        // The screen lists the purchases; the first open check that may be closed (a redispatch order
        // must have been accepted) becomes one of 500 items. An earlier run left its check closed,
        // so each run takes the next one.
        auto* screen = new TF_ConferenciaFisicaRedespacho(nullptr);
        platform::Query* list = screen->Qr_Compras;
        const int row = bench::findCheck(list, {QStringLiteral("A")}, [&pg](const QByteArray& id) {
            return pg.run(QStringLiteral("close_allowed"), {id}) == QLatin1String("yes");
        });
        if (row < 0) bench::fail(QStringLiteral("the purchase list holds no open check"));
        list->setCurrentRow(row);
        const QByteArray check =
            list->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asString().toUtf8();
        pg.run(QStringLiteral("close_materials"));
        pg.run(QStringLiteral("close_items_clear"), {check});
        pg.run(QStringLiteral("close_items_add"), {check});
        // The order asks for what each item is counted at: "Fechar" closes without a review.
        pg.run(QStringLiteral("close_order_items"), {check});
        pg.run(QStringLiteral("close_header"), {check});
        const QByteArray ids = pg.run(QStringLiteral("close_item_ids"), {check}).toUtf8();
        QStringList quantities;
        for (int i = 0; i < kItems; ++i) quantities << QString::number(quantity(i));
        const QByteArray quantityArray = "{" + quantities.join(QLatin1Char(',')).toUtf8() + "}";
        const QString expected = QStringLiteral("F:%1:").arg(kItems);

        qint64 best[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
        qint64 statements[2] = {0, 0}, transactions[2] = {0, 0};
        for (int r = 0; r < repetitions; ++r) {
            // The form as the screen opens it, every item counted, then "Fechar".
            pg.run(QStringLiteral("close_reset"), {check});
            QPointer form = new TF_ConferenciaFisicaRedespachoComprasDetalhe(screen);
            form->FormShow();
            platform::Query* items = form->Q_ItemConferenciaFisica;
            if (items->recordCount() != kItems)
                bench::fail(QStringLiteral("the form shows %1 items").arg(items->recordCount()));
            bench::countItems(items, quantity);
            auto before = pg.counters();
            QElapsedTimer t;
            t.start();
            form->form()->B_Conferir->click();
            best[0] = std::min(best[0], t.nsecsElapsed());
            auto after = pg.counters();
            statements[0] = bench::Pg::statementsBetween(before, after);
            transactions[0] = bench::Pg::transactionsBetween(before, after);
            const QString state = pg.run(QStringLiteral("close_state"), {check});
            if (!state.startsWith(expected) || !clerk.problems.isEmpty())
                bench::fail(QStringLiteral("the form did not close the check (%1) %2")
                                .arg(state, clerk.problems.join(QStringLiteral(" | "))));
            delete form.data();

            // The same rows and the same closing, raw: one batched update in one transaction.
            pg.run(QStringLiteral("close_reset"), {check});
            before = pg.counters();
            t.restart();
            pg.run(QStringLiteral("begin"));
            pg.run(QStringLiteral("close_batch_items"), {ids, quantityArray});
            pg.run(QStringLiteral("close_batch_check"), {check});
            pg.run(QStringLiteral("commit"));
            best[1] = std::min(best[1], t.nsecsElapsed());
            after = pg.counters();
            statements[1] = bench::Pg::statementsBetween(before, after);
            transactions[1] = bench::Pg::transactionsBetween(before, after);
            if (!pg.run(QStringLiteral("close_state"), {check}).startsWith(expected))
                bench::fail(QStringLiteral("the batched update did not close the check"));
        }
        out << "== 3. Closing a check of " << kItems << " items (check " << check << ", best of "
            << repetitions << ")\n";
        // -1: the server does not load pg_stat_statements and cannot count them
        const auto count = [](qint64 n) { return n < 0 ? QStringLiteral("(uncounted)") : QString::number(n); };
        out << "  \"Fechar\": " << count(statements[0]) << " statements, " << transactions[0]
            << " write transactions (goal: one transaction: " << (transactions[0] == 1 ? "met" : "NOT met")
            << ")\n";
        out << "  raw batched update: " << count(statements[1]) << " statements, " << transactions[1]
            << " write transaction\n";
        bench::figure(out, QStringLiteral("\"Fechar\" of the detail form"), double(best[0]) / 1e6,
                      QStringLiteral("raw batched update of the same rows"), double(best[1]) / 1e6, 1.5);
        delete screen;
        LibExit();
        host = QSqlDatabase();
    } catch (const platform::Error& e) {
        out << "bench_close: " << e.technicalText() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << "bench_close: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
