#include <QApplication>
#include <QComboBox>
#include <QLibrary>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "conferencia_fisica.h"
#include "printer_bench.h"
#include "test_database.h"

// The host's view of the library's lifetime with label runs: this program loads the built library
// with QLibrary, prints labels from the check screen as a clerk does, and unloads it with runs
// queued, running or finished, with or without LibExit first, then loads it again. Nothing may
// crash, hang or keep running under code that is gone.
namespace {

using DBSyncFn = void (*)(uintptr_t, hDBIDb, uintptr_t);
using ExFn = void (*)(uintptr_t, unsigned char);
using LibExitFn = void (*)();

// The threads of this process that the library's queue of work started (named after it).
QStringList libraryThreads() {
    QStringList out;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (name.startsWith(QLatin1String("platform_worke"))) out << name;
        }
    }
    return out;
}

QWidget* topLevelNamed(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

template <typename T>
T* childNamed(QWidget* w, const QString& name) {
    T* c = w ? w->findChild<T*>(name) : nullptr;
    if (!c) throw std::runtime_error(("no widget " + name).toStdString());
    return c;
}

// The clerk at the label form: sets the port, ticks every item, prints, answers the questions and
// closes the form; answers any operator message of the runs with OK. Counts what it saw.
class Clerk : public QObject {
public:
    explicit Clerk(QString port) : port_(std::move(port)) {
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(10);
    }
    int printed = 0;   // "Impressão enviada!" seen
    int messages = 0;  // operator messages of the runs
    QString problem;

private:
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        try {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (box->text() == QStringLiteral("Impressão enviada!")) {
                    ++printed;
                    box->button(QMessageBox::Ok)->click();
                } else if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    yes->click();
                } else {
                    problem = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            } else if (w->objectName() == QLatin1String("F_MensagemPadrao")) {
                ++messages;
                childNamed<QPushButton>(w, QStringLiteral("btnOk"))->click();
            } else if (w->objectName() == QLatin1String("F_ConferenciaFisicaRedespachoImprimeEtiqueta")) {
                if (done_.contains(w)) return;
                auto* grid = childNamed<QTableView>(w, QStringLiteral("grd_RecepcaoFisicaMaterial"));
                if (grid->model()->rowCount() == 0) return;  // not filled yet
                done_ << w;
                childNamed<QComboBox>(w, QStringLiteral("cbPorta"))->setCurrentText(port_);
                int column = -1;
                for (int c = 0; c < grid->model()->columnCount(); ++c)
                    if (grid->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("Imprimir"))
                        column = c;
                for (int r = 0; r < grid->model()->rowCount(); ++r)
                    grid->model()->setData(grid->model()->index(r, column), Qt::Checked, Qt::CheckStateRole);
                QPointer<QWidget> form = w;
                QTimer::singleShot(0, form, [form] {
                    childNamed<QToolButton>(form, QStringLiteral("B_Imprimir"))->click();
                    // back from printing (its questions answered meanwhile): the form goes
                    if (form) form->close();
                });
            } else if (w->objectName() == QLatin1String("F_Erro")) {
                problem = QStringLiteral("error dialog");
                w->close();
            }
        } catch (const std::exception& e) {
            problem = QString::fromUtf8(e.what());
        }
    }

    QString port_;
    QTimer timer_;
    QList<QWidget*> done_;
};

}  // namespace

class TstLibraryUnload : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase host;
    QLibrary library{QStringLiteral(CF_LIBRARY_PATH)};
    DBSyncFn dbSync = nullptr;
    ExFn exScreen = nullptr;
    LibExitFn libExit = nullptr;

    void exec(const QString& sql) { tdb->exec(sql); }
    QString scalar(const QString& sql) { return tdb->scalar(sql).toString(); }

    bool load() {
        if (!library.load()) return false;
        dbSync = reinterpret_cast<DBSyncFn>(library.resolve("DBSync"));
        exScreen = reinterpret_cast<ExFn>(library.resolve("Ex_F_ConferenciaFisicaRedespacho"));
        libExit = reinterpret_cast<LibExitFn>(library.resolve("LibExit"));
        return dbSync && exScreen && libExit;
    }

    // A concluded check of order 101 whose one material (60 counted, one piece a box: 60 labels)
    // prints through the company's template layout.
    void plant() {
        const QString year = QString::number(QDate::currentDate().year());
        exec(QStringLiteral(
                 "INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Matriz');"
                 "INSERT INTO kavro_mat.fornecedor (codigo_fornecedor, razao_social) VALUES (10, 'Salinas');"
                 "INSERT INTO kavro_mat.unidade_medida (codigo_unidade_medida, descricao) VALUES ('KG', 'Kg');"
                 "INSERT INTO kavro_mat.material (codigo_material, nome, codigo_unidade_medida) VALUES"
                 " (501, 'Sal grosso', 'KG');"
                 "INSERT INTO kavro_mat.local_entrega (sequencial_local_entrega, descricao_local, codigo_empresa)"
                 " VALUES (1, 'Doca 1', 1);"
                 "INSERT INTO kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa,"
                 " data_emissao, codigo_fornecedor, previsao_entrega, sequencial_local_entrega, aprovado,"
                 " redespacho) VALUES (%1, 101, 1, kavro.sysdate() - interval '10 days', 10, kavro.sysdate()::date, 1, 'S', 0);"
                 "INSERT INTO kavro_mat.item_compra (ano_ordem_compra, numero_ordem_compra, sequencial_item,"
                 " codigo_material, quantidade, quantidade_recebida) VALUES (%1, 101, 1, 501, 60, 0);"
                 "INSERT INTO kavro_mat.conferencia_fisica_oc (id_conferencia_fisica_oc, ano_ordem_compra,"
                 " numero_ordem_compra, situacao) VALUES (9001, %1, 101, 'F');"
                 "INSERT INTO kavro_mat.item_conferencia_fisica_oc (id_item_conferencia_fisica_oc,"
                 " id_conferencia_fisica_oc, ano_ordem_compra, numero_ordem_compra, codigo_material,"
                 " quantidade_conferida) VALUES (90011, 9001, %1, 101, 501, 60);"
                 "INSERT INTO kavro_mat.material_saida_codbarras (codigo_material, codigo_empresa,"
                 " tipo_codigo_barra) VALUES (501, 1, 1);"
                 "INSERT INTO kavro_ven.layout_exp (id_layout_exp, descricao, sql, ativo, novo_layout,"
                 " layout_etiqueta) VALUES (50, 'Material', 'SELECT :CODIGO_PRODUTO AS PRODUTO,"
                 " concat(''(2)'', :CODIGO_PRODUTO, ''(Q)'', :QUANTIDADE ) AS codigo_barras FROM kavro.dual',"
                 " 1, 1, '^XA^FD<<PRODUTO>>^FS^XZ');"
                 "INSERT INTO kavro_mat.parametro_materiais VALUES (1, 50)")
                 .arg(year));
    }

    // The clerk prints the check's labels to `port` from the check screen, then leaves the screen.
    void printFromTheScreen(const QString& port, Clerk& clerk) {
        exScreen(0, 0);
        QWidget* screen = topLevelNamed(QStringLiteral("F_ConferenciaFisicaRedespacho"));
        QVERIFY(screen);
        auto* list = childNamed<QTableView>(screen, QStringLiteral("View_Compras"));
        QTRY_VERIFY_WITH_TIMEOUT(list->model()->rowCount() > 0, 20000);
        list->setCurrentIndex(list->model()->index(0, 1));
        childNamed<QToolButton>(screen, QStringLiteral("B_ImprimirEtiqueta"))->click();
        QVERIFY2(clerk.problem.isEmpty(), qPrintable(clerk.problem));
        QCOMPARE(clerk.printed, 1);
        Q_UNUSED(port);
        screen->close();
    }

private slots:
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        plant();
        host = tdb->open(QStringLiteral("host"));
        QSqlQuery q(host);
        QVERIFY2(q.exec(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)")), qPrintable(q.lastError().text()));
    }
    void cleanup() {
        // the host's last words to the library, whatever the case left
        if (load()) libExit();
        library.unload();
        host = QSqlDatabase();
        tdb.reset();
    }

    // Print, leave the screen, unload; load again and do it again: with the labels still queued or
    // running, or all done, with or without LibExit before the unloading. Nothing crashes: LibExit
    // ends the runs (no thread of the library is left); a library unloaded without it stays loaded
    // while its runs go on, they end as they would, and loading it again finds it working.
    void unloadWithRuns_data() {
        QTest::addColumn<bool>("libExitFirst");
        QTest::addColumn<bool>("waitForTheRuns");
        QTest::addColumn<bool>("printerPaused");
        QTest::newRow("runs in flight, LibExit") << true << false << false;
        QTest::newRow("runs in flight, no LibExit") << false << false << false;
        QTest::newRow("runs done, LibExit") << true << true << false;
        QTest::newRow("runs done, no LibExit") << false << true << false;
        QTest::newRow("printer paused, no LibExit") << false << true << true;
    }
    void unloadWithRuns() {
        QFETCH(bool, libExitFirst);
        QFETCH(bool, waitForTheRuns);
        QFETCH(bool, printerPaused);
        PrinterListener printer;
        REQUIRE_BENCH(printer);
        if (printerPaused) {
            PrinterListener::HostStatus paused;
            paused.paused = true;
            printer.setStatus(paused);
        }
        for (int round = 0; round < 3; ++round) {
            QVERIFY2(load(), qPrintable(library.errorString()));
            dbSync(0, &host, 0);
            {
                Clerk clerk(printer.deviceUri());
                printFromTheScreen(printer.deviceUri(), clerk);
                if (QTest::currentTestFailed()) return;
                if (waitForTheRuns) {
                    QTRY_VERIFY_WITH_TIMEOUT(
                        printerPaused ? clerk.messages == 1 : printer.jobs().size() >= 60 * (round + 1), 60000);
                    QTest::qWait(100);
                }
                if (printerPaused) QCOMPARE(clerk.messages, 1);  // one message for the click
            }
            if (libExitFirst) libExit();
            QVERIFY2(library.unload(), qPrintable(library.errorString()));
            if (libExitFirst) {
                // LibExit ended the runs: no thread of the library is left (a thread whose run has
                // ended may take a moment more to leave the system's list of the process's threads)
                QTRY_COMPARE_WITH_TIMEOUT(libraryThreads(), QStringList(), 2000);
            } else if (!printerPaused) {
                // the runs go on after the unloading and print every label of the click
                QTRY_VERIFY_WITH_TIMEOUT(printer.jobs().size() >= 60 * (round + 1), 60000);
            }
            QVERIFY(libraryThreads().size() <= 4);
        }
        if (printerPaused) QCOMPARE(printer.jobs().size(), 0);
        // No label was printed twice.
        QVERIFY(printer.jobs().size() <= 180);
    }
};

QTEST_MAIN(TstLibraryUnload)
#include "tst_library_unload.moc"
