#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <latch>
#include <memory>
#include <mutex>
#include <numeric>

#include "../supply_check/supply_fixture.h"
#include "host_interface/datamodule_library.h"
#include "host_interface/shared_routines.h"
#include "platform/db/connection_pool.h"
#include "platform/db/dataset.h"
#include "platform/db/log.h"
#include "platform/ui/worker.h"

// The library's life with worker threads: connections of their own opened from the host's
// parameters, connections that serve only their own thread, LibExit stopping work in flight,
// errors of workers shown on the user-interface thread, and the host closing its connection.

using namespace platform;
using namespace supply;

namespace {

// What a worker saw, kept apart from the worker (which LibExit frees).
struct Outcome {
    std::mutex mutex;
    QStringList values;
    QString error;
    void add(const QString& v) {
        std::lock_guard lock(mutex);
        values << v;
    }
    void fail(const QString& e) {
        std::lock_guard lock(mutex);
        error = e;
    }
};

// A worker with a connection of its own from the pool, set up as the host's session, running
// `body` on it.
class Trabalho : public ui::Worker {
public:
    using Body = std::function<void(Database&, Outcome&)>;
    Trabalho(Body body, std::shared_ptr<Outcome> outcome)
        : params_(DataModule_Library->ParametrosConexaoAtuais()),
          body_(std::move(body)),
          outcome_(std::move(outcome)) {}

protected:
    void Execute() override {
        PooledConnection conexao(DataModule_Library->PoolConexoes(), params_, QStringLiteral("data_base"),
                                 &TDataModule_Library::Database1AfterConnect);
        setCancellable(&conexao.database());
        try {
            body_(conexao.database(), *outcome_);
        } catch (const Error& e) {
            setCancellable(nullptr);
            outcome_->fail(e.message());
            throw;
        }
        setCancellable(nullptr);
    }

private:
    ConnectionParams params_;
    Body body_;
    std::shared_ptr<Outcome> outcome_;
};

QString one(Database& db, const QString& sql) {
    Query q(db.databaseName());
    q.setSql({sql});
    q.open();
    return q.fieldAt(0).asString();
}

}  // namespace

class TstLibraryLifetime : public QObject {
    Q_OBJECT

    Fixture f;

private slots:
    void init() { f.start(2); }
    void cleanup() { f.stop(); }

    // Two workers at once: each its own database session, the host's current company, and the
    // host's own session untouched.
    void workersOpenSessionsOfTheirOwn() {
        const QString hostPid = f.hostScalar(QStringLiteral("SELECT pg_backend_pid()")).toString();
        std::latch bothConnected(2);
        auto outcome = std::make_shared<Outcome>();
        auto body = [&bothConnected](Database& db, Outcome& o) {
            o.add(one(db, QStringLiteral("SELECT pg_backend_pid() || ':' || kavro.pkg_kavro_get_empresa()")));
            bothConnected.arrive_and_wait();  // both sessions are open at the same time
        };
        // the queue of work starts a thread for each while none is free
        (new Trabalho(body, outcome))->start();
        (new Trabalho(body, outcome))->start();
        QVERIFY(waitUntil([] { return ui::Worker::aliveCount() == 0; }, 30000));
        QVERIFY2(outcome->error.isEmpty(), qPrintable(outcome->error));
        QCOMPARE(outcome->values.size(), 2);
        const QString pidA = outcome->values.at(0).section(QLatin1Char(':'), 0, 0);
        const QString pidB = outcome->values.at(1).section(QLatin1Char(':'), 0, 0);
        QVERIFY(pidA != pidB);
        QVERIFY(pidA != hostPid && pidB != hostPid);
        QCOMPARE(outcome->values.at(0).section(QLatin1Char(':'), 1), QStringLiteral("2"));
        QCOMPARE(outcome->values.at(1).section(QLatin1Char(':'), 1), QStringLiteral("2"));
        QCOMPARE(f.hostScalar(QStringLiteral("SELECT pg_backend_pid()")).toString(), hostPid);
        QCOMPARE(f.hostScalar(QStringLiteral("SELECT kavro.pkg_kavro_get_empresa()")).toInt(), 2);
        // the connections went back to the pool and serve the next worker
        QCOMPARE(DataModule_Library->PoolConexoes().openCount(), 0);
        QCOMPARE(DataModule_Library->PoolConexoes().idleCount(), 2);
    }

    // A dataset or database used from a thread that does not own its connection fails with an
    // error naming the alias and the thread; it never runs on the other thread's connection.
    void aConnectionServesItsOwnThreadOnly() {
        Query lista(kDataBase);
        lista.setObjectName(QStringLiteral("Q_Lista"));
        lista.setSql({QStringLiteral("SELECT 1 AS UM")});
        lista.open();
        lista.close();
        auto outcome = std::make_shared<Outcome>();
        auto* t = new Trabalho(
            [&lista](Database& own, Outcome& o) {
                // the worker has its own "data_base", yet the screen's query is not served by it
                try {
                    lista.open();
                    o.add(QStringLiteral("opened"));
                } catch (const Error& e) {
                    o.add(e.message());
                }
                try {
                    DataModule_Library->Database1->engine();
                    o.add(QStringLiteral("engine"));
                } catch (const Error& e) {
                    o.add(e.message());
                }
                o.add(one(own, QStringLiteral("SELECT 'own'")));
            },
            outcome);
        t->start();
        QVERIFY(waitUntil([] { return ui::Worker::aliveCount() == 0; }, 30000));
        QCOMPARE(outcome->values.size(), 3);
        QVERIFY2(outcome->values.at(0).contains(QLatin1String("Dataset 'Q_Lista' of database 'Data_Base' "
                                                              "belongs to the user-interface thread")),
                 qPrintable(outcome->values.at(0)));
        QVERIFY2(
            outcome->values.at(1).contains(QLatin1String("Database 'Data_Base' belongs to the "
                                                         "user-interface thread and cannot be used from")),
            qPrintable(outcome->values.at(1)));
        QCOMPARE(outcome->values.at(2), QStringLiteral("own"));
        QVERIFY(!lista.active());
    }

    // LibExit while a worker waits for a long statement: the statement is cancelled, the worker ends
    // and is freed before the singletons go.
    void libExitStopsWorkInFlight() {
        auto outcome = std::make_shared<Outcome>();
        auto* t = new Trabalho(
            [](Database& db, Outcome& o) {
                o.add(QStringLiteral("started"));
                one(db, QStringLiteral("SELECT pg_sleep(120)::text"));
                o.add(QStringLiteral("slept"));
            },
            outcome);
        t->start();
        QVERIFY(waitUntil(
            [&] {
                return f.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                               "query LIKE 'SELECT pg_sleep(120)%'"))
                           .toInt() == 1;
            },
            20000));
        LibExit();
        QCOMPARE(ui::Worker::aliveCount(), 0);
        QCOMPARE(outcome->values, QStringList{QStringLiteral("started")});
        QVERIFY2(outcome->error.contains(QLatin1String("57014")), qPrintable(outcome->error));  // cancelled
        QVERIFY(!DataModule_Library);
        QVERIFY(f.host.isOpen());
        DBSync(0, &f.host, 0);  // the library works again after a new synchronisation
    }

    // Reports handed over in batches reach the user-interface thread in each worker's order, and
    // before anything the same worker hands over afterwards by another way (a step it waits for, a
    // plain post).
    void batchedStepsKeepEachWorkersOrder() {
        struct Seen {
            QList<int> byWorker[2];
            QStringList faults;
        };
        auto seen = std::make_shared<Seen>();
        auto body = [seen](int w) {
            return [seen, w](Database&, Outcome&) {
                for (int i = 0; i < 600; ++i) {
                    ui::postBatchedToUiThread([seen, w, i] {
                        if (!ui::onUiThread()) seen->faults << QStringLiteral("off the ui thread");
                        seen->byWorker[w] << i;
                    });
                    if (i % 150 == 149) {
                        // a step this worker waits for sees every report it made before
                        ui::runOnUiThread([seen, w, i] {
                            if (seen->byWorker[w].size() != i + 1)
                                seen->faults << QStringLiteral("worker %1 waited at %2 and saw %3")
                                                    .arg(w).arg(i).arg(seen->byWorker[w].size());
                        });
                    }
                }
                ui::postToUiThread([seen, w] {
                    if (seen->byWorker[w].size() != 600)
                        seen->faults << QStringLiteral("worker %1 posted after %2").arg(w).arg(seen->byWorker[w].size());
                });
            };
        };
        auto outcome = std::make_shared<Outcome>();
        (new Trabalho(body(0), outcome))->start();
        (new Trabalho(body(1), outcome))->start();
        QVERIFY(waitUntil([] { return ui::Worker::aliveCount() == 0; }, 30000));
        QVERIFY(waitUntil([seen] { return seen->byWorker[0].size() == 600 && seen->byWorker[1].size() == 600; }));
        QVERIFY2(outcome->error.isEmpty(), qPrintable(outcome->error));
        QVERIFY2(seen->faults.isEmpty(), qPrintable(seen->faults.join(QLatin1Char('\n'))));
        for (const QList<int>& steps : seen->byWorker) {
            QList<int> expected(600);
            std::iota(expected.begin(), expected.end(), 0);
            QCOMPARE(steps, expected);
        }
    }

    // Reports still batched when LibExit stops the work are dropped (their screens go with the
    // library); after a new synchronisation the next reports arrive again.
    void libExitDropsBatchedReports() {
        auto ran = std::make_shared<std::atomic<int>>(0);
        auto outcome = std::make_shared<Outcome>();
        (new Trabalho(
             [ran](Database&, Outcome&) {
                 for (int i = 0; i < 50; ++i) ui::postBatchedToUiThread([ran] { ++*ran; });
             },
             outcome))
            ->start();
        // the event loop does not turn meanwhile: the batch is still due when LibExit comes
        for (int i = 0; i < 3000 && ui::Worker::aliveCount() > 0; ++i) QThread::msleep(10);
        QCOMPARE(ui::Worker::aliveCount(), 0);
        LibExit();
        QTest::qWait(3 * ui::kBatchMs);
        QCOMPARE(ran->load(), 0);
        DBSync(0, &f.host, 0);
        (new Trabalho([ran](Database&, Outcome&) { ui::postBatchedToUiThread([ran] { ++*ran; }); }, outcome))
            ->start();
        QVERIFY(waitUntil([ran] { return ran->load() == 1; }, 5000));
        QVERIFY2(outcome->error.isEmpty(), qPrintable(outcome->error));
    }

    // An error that escapes a worker reaches the error dialog once, on the user-interface thread.
    void workerErrorIsShownOnceOnTheUiThread() {
        ModalDriver driver;
        driver.error();
        auto* t = new Trabalho([](Database&, Outcome&) { throw Error(QStringLiteral("falha no trabalho")); },
                               std::make_shared<Outcome>());
        t->start();
        QVERIFY2(driver.finish(), qPrintable(driver.report()));
        QCOMPARE(driver.technical.size(), 1);
        // the error's text, then where the library's log is
        QCOMPARE(driver.technical.first(),
                 QStringLiteral("falha no trabalho\nLog: ") + platform::log::filePath());
        QVERIFY(waitUntil([] { return ui::Worker::aliveCount() == 0; }));
    }

    // The host closes its connection under an open screen: "Localiza" tells the clerk, nothing
    // crashes; once the host has reopened it (without a new DBSync) the screen works again.
    void hostClosesItsConnectionUnderTheScreen() {
        f.order(101);
        f.items(101, {{501, 10, 0}});
        f.hostExec(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)"));
        TF_ConferenciaFisicaRedespacho* screen = f.openScreen();
        Q_UNUSED(screen);
        f.host.close();
        {
            ModalDriver driver;
            driver.error();
            f.button(QStringLiteral("B_Localiza"))->click();
            QVERIFY2(driver.finish(), qPrintable(driver.report()));
            QVERIFY2(driver.errors.first().contains(
                         QStringLiteral("A conexão com o banco de dados está fechada.")),
                     qPrintable(driver.errors.first()));
        }
        QVERIFY(f.host.open());
        {
            ModalDriver driver;
            f.button(QStringLiteral("B_Localiza"))->click();
            QVERIFY2(driver.finish(), qPrintable(driver.report()));
        }
        QCOMPARE(f.purchaseRows(), QStringList{QStringLiteral("101:-:Aguardando")});
    }
};

QTEST_MAIN(TstLibraryLifetime)
#include "tst_library_lifetime.moc"
