#include <QApplication>
#include <QComboBox>
#include <QLibrary>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "conferencia_fisica.h"
#include "test_database.h"

// This test program acts as the host: it loads the built library with QLibrary and calls its three
// exports against the private PostgreSQL, the way the product's host does.
namespace {

using DBSyncFn = void (*)(uintptr_t, hDBIDb, uintptr_t);
using ExFn = void (*)(uintptr_t, unsigned char);
using LibExitFn = void (*)();

QWidgetList widgetsNamed(const QString& name) {
    QWidgetList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) out << w;
    return out;
}

const QString kNotConnected =
    QStringLiteral(
        "aviso:A biblioteca não está conectada ao banco de dados: o sistema deve chamar "
        "DBSync antes de abrir a tela. icone:%1")
        .arg(int(QMessageBox::Warning));

// Answers what appears modally while the library runs: message boxes get OK (their text is kept),
// the check screen is closed.
class ModalWatcher : public QObject {
public:
    QStringList seen;
    ModalWatcher() {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                seen << QStringLiteral("aviso:") + box->text() + QStringLiteral(" icone:") +
                            QString::number(box->icon());
                box->button(QMessageBox::Ok)->click();
            } else if (w && w->objectName() == QLatin1String("F_Erro")) {
                seen << QStringLiteral("erro:") +
                            w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
                w->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
            } else if (w && w->objectName() == QLatin1String("F_ConferenciaFisicaRedespacho")) {
                seen << QStringLiteral("tela") + (w->isVisible() ? QString() : QStringLiteral(" invisivel"));
                w->close();
            }
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

}  // namespace

class TstLibraryExports : public QObject {
    Q_OBJECT

    QLibrary library{QStringLiteral(CF_LIBRARY_PATH)};
    DBSyncFn dbSync = nullptr;
    ExFn exScreen = nullptr;
    LibExitFn libExit = nullptr;
    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase host;

    void execHost(const QString& sql) {
        QSqlQuery q(host);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    QVariant scalarHost(const QString& sql) {
        QSqlQuery q(host);
        if (!q.exec(sql) || !q.next()) return QVariant();
        return q.value(0);
    }
    void writeSessionRows(const QList<QPair<QString, QString>>& rows) {
        int n = 0;
        for (const auto& [name, value] : rows) {
            QSqlQuery q(host);
            q.prepare(
                QStringLiteral("INSERT INTO kavro.kavro_session (name, c_value, n_value) VALUES (?, ?, ?)"));
            q.addBindValue(name);
            q.addBindValue(value);
            q.addBindValue(++n);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    // Waits for the start of a second, so that a call that reads both clocks stays within it.
    static void waitForStartOfSecond() {
        while (QTime::currentTime().msec() > 200) QTest::qWait(5);
    }

private slots:
    void initTestCase() {
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        dbSync = reinterpret_cast<DBSyncFn>(library.resolve("DBSync"));
        exScreen = reinterpret_cast<ExFn>(library.resolve("Ex_F_ConferenciaFisicaRedespacho"));
        libExit = reinterpret_cast<LibExitFn>(library.resolve("LibExit"));
        QVERIFY(dbSync && exScreen && libExit);
        QVERIFY(!library.resolve("LeParametrosSessao"));  // nothing else is exported
    }

    void cleanupTestCase() {
        QVERIFY2(library.unload(), qPrintable(library.errorString()));
        QVERIFY(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho")).isEmpty());
        QVERIFY(widgetsNamed(QStringLiteral("F_Erro")).isEmpty());
    }

    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        host = tdb->open(QStringLiteral("host"));
        execHost(QStringLiteral(
            "INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Matriz')"));
        execHost(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)"));
    }

    void cleanup() {
        libExit();
        host = QSqlDatabase();
        tdb.reset();
    }

    // The screen asked for before the library has a connection: a Portuguese warning, and the call
    // returns (no exception reaches the host, whose runtime may not know ours). This case runs first:
    // no DBSync has happened in this process yet.
    void screenBeforeDbSyncWarns_data() {
        QTest::addColumn<int>("modal");
        QTest::newRow("modal") << 1;
        QTest::newRow("non-modal") << 0;
    }
    void screenBeforeDbSyncWarns() {
        QFETCH(int, modal);
        ModalWatcher watcher;
        try {
            exScreen(0, static_cast<unsigned char>(modal));
        } catch (...) {
            QFAIL("an exception crossed into the host");
        }
        QCOMPARE(watcher.seen, QStringList{kNotConnected});
        QVERIFY(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho")).isEmpty());
    }

    // After LibExit the library has let go of everything: the same warning, no screen, no exception;
    // and whatever fails while a screen opens (the host closed its connection) is shown, not thrown.
    void screenWithoutAUsableConnectionWarns_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("after LibExit") << "libexit";
        QTest::newRow("host connection closed") << "closed";
    }
    void screenWithoutAUsableConnectionWarns() {
        QFETCH(QString, how);
        dbSync(0, &host, 0);
        if (how == QLatin1String("libexit"))
            libExit();
        else
            host.close();
        ModalWatcher watcher;
        try {
            exScreen(0, 1);
        } catch (...) {
            QFAIL("an exception crossed into the host");
        }
        QApplication::processEvents();
        if (how == QLatin1String("libexit")) {
            QCOMPARE(watcher.seen, QStringList{kNotConnected});
        } else {
            QVERIFY2(!watcher.seen.isEmpty(), "nothing was shown");
            for (const QString& shown : watcher.seen)
                QVERIFY2(shown.startsWith(
                             QStringLiteral("erro:Não foi possível obter a mensagem do banco de dados.")) &&
                             shown.contains(QStringLiteral("A conexão com o banco de dados está fechada.")),
                         qPrintable(shown));
        }
        QVERIFY(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho")).isEmpty());
    }

    // The host reopens its connection and synchronises the library again: a screen already open
    // shows its company and its list again, read on the new connection.
    void openScreenFollowsANewConnection() {
        execHost(QStringLiteral(
            "INSERT INTO kavro_mat.fornecedor (codigo_fornecedor, razao_social) VALUES (10, 'Fornecedor');"
            "INSERT INTO kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa,"
            " data_emissao, codigo_fornecedor, previsao_entrega, aprovado, redespacho)"
            " VALUES (2025, 101, 1, kavro.sysdate()::date, 10, kavro.sysdate()::date, 'S', 0)"));
        dbSync(0, &host, 0);
        exScreen(0, 0);
        const QWidgetList screens = widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho"));
        QCOMPARE(screens.size(), 1);
        auto* empresa = screens.first()->findChild<QComboBox*>(QStringLiteral("cmbEmpresa"));
        auto* compras = screens.first()->findChild<QTableView*>(QStringLiteral("View_Compras"));
        QVERIFY(empresa && compras);
        QCOMPARE(empresa->currentText(), QStringLiteral("( 01) Matriz"));
        QCOMPARE(compras->model()->rowCount(), 1);

        host.close();
        QVERIFY(host.open());
        execHost(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)"));
        ModalWatcher watcher;
        dbSync(0, &host, 0);
        QApplication::processEvents();
        QVERIFY2(watcher.seen.isEmpty(), qPrintable(watcher.seen.join(QLatin1Char('|'))));
        QCOMPARE(empresa->currentText(), QStringLiteral("( 01) Matriz"));
        QCOMPARE(compras->model()->rowCount(), 1);
    }

    void dbSyncAdoptsTheConnectionAndItsParameters() {
        writeSessionRows({{"*BDE*SERVER NAME", tdb->connectionString()},
                          {"*BDE*USER NAME", TestDatabase::user()},
                          {"*BDE*PASSWORD", "segredo"},
                          {"*BDE*LANGUAGE", "3"},
                          {"*BDE*NAO USADO", "x"},
                          {"Outra", "fica"}});
        execHost(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(5)"));
        dbSync(0, &host, 0);
        // the host's parameters, passwords included, are gone from the session table
        QCOMPARE(
            scalarHost(QStringLiteral("SELECT count(*) FROM kavro.kavro_session WHERE name LIKE '*BDE*%'"))
                .toInt(),
            0);
        QCOMPARE(
            scalarHost(QStringLiteral("SELECT string_agg(name, ',') FROM kavro.kavro_session")).toString(),
            QStringLiteral("Outra"));
        // adopting ran neither the role, nor the language settings, nor the company statement
        QCOMPARE(scalarHost(QStringLiteral("SELECT current_user")).toString(), TestDatabase::user());
        QVERIFY(scalarHost(QStringLiteral("SELECT current_setting('kavro.nls_parameters', true)"))
                    .toString()
                    .isEmpty());
        QCOMPARE(scalarHost(QStringLiteral("SELECT kavro.pkg_kavro_get_empresa()")).toInt(), 5);
        QVERIFY(host.isOpen());
    }

    void dbSyncWithoutHandleFails() {
        try {
            dbSync(0, nullptr, 0);
            QFAIL("no error");
        } catch (const std::exception& e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QLatin1String("handle")));
        }
    }

    void libExitReleasesTheSingletonsAndLeavesTheConnection() {
        dbSync(0, &host, 0);
        for (const char* name : {"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                 "F_PesquisaGlobal5Report", "F_Erro"})
            QCOMPARE(widgetsNamed(QLatin1String(name)).size(), 1);
        libExit();
        for (const char* name : {"F_PesquisaGlobal", "F_PesquisaGlobal2", "F_PesquisaGlobal5",
                                 "F_PesquisaGlobal5Report", "F_Erro"})
            QVERIFY2(widgetsNamed(QLatin1String(name)).isEmpty(), name);
        QVERIFY(host.isOpen());
        QCOMPARE(scalarHost(QStringLiteral("SELECT 41 + 1")).toInt(), 42);
        dbSync(0, &host, 0);  // a new synchronisation creates them again
        QCOMPARE(widgetsNamed(QStringLiteral("F_Erro")).size(), 1);
    }

    void modalOpeningChecksTheServerClock_data() {
        QTest::addColumn<QString>("offset");
        QTest::addColumn<bool>("opens");
        QTest::newRow("3 hours ahead") << "3 hours" << true;
        QTest::newRow("3 hours behind") << "-3 hours" << true;
        QTest::newRow("3 hours 1 second ahead") << "3 hours 1 second" << false;
        QTest::newRow("3 hours 1 second behind") << "-3 hours -1 second" << false;
    }
    void modalOpeningChecksTheServerClock() {
        QFETCH(QString, offset);
        QFETCH(bool, opens);
        dbSync(0, &host, 0);
        execHost(QStringLiteral("SELECT set_config('kavro.deslocamento_relogio', '%1', false)").arg(offset));
        ModalWatcher watcher;
        waitForStartOfSecond();
        exScreen(0, 1);
        const QStringList expected =
            opens ? QStringList{QStringLiteral("tela")}
                  : QStringList{
                        QStringLiteral(
                            "aviso:Data/hora do servidor é muito diferente do computador local. icone:%1")
                            .arg(int(QMessageBox::Warning))};
        QCOMPARE(watcher.seen, expected);
        QApplication::processEvents();
        QVERIFY(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho"))
                    .isEmpty());  // destroyed in both cases
    }

    // A long purchase list: the screen the export opens shows its first rows and reads the others
    // afterwards (nothing the export runs after creating it waits for them), and LibExit in the
    // middle of the reading stops it and leaves the host's connection free.
    void longListFillsAfterTheScreenOpens() {
        execHost(QStringLiteral(
            "INSERT INTO kavro_mat.fornecedor (codigo_fornecedor, razao_social) VALUES (10, 'Salinas');"
            "INSERT INTO kavro_mat.local_entrega (sequencial_local_entrega, descricao_local, codigo_empresa)"
            " VALUES (1, 'Doca 1', 1);"
            "INSERT INTO kavro_mat.ordem_compra (ano_ordem_compra, numero_ordem_compra, codigo_empresa,"
            " data_emissao, codigo_fornecedor, previsao_entrega, sequencial_local_entrega, aprovado, "
            "redespacho)"
            " SELECT 2026, g, 1, kavro.sysdate()::date, 10, kavro.sysdate()::date, 1, 'S', 0"
            " FROM generate_series(1, 6000) g"));
        dbSync(0, &host, 0);
        auto listOf = [](QWidget* screen) {
            return screen->findChild<QObject*>(QStringLiteral("Qr_Compras"));
        };
        exScreen(0, 0);
        QWidgetList screens = widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho"));
        QCOMPARE(screens.size(), 1);
        QObject* list = listOf(screens.first());
        QVERIFY(list);
        QVERIFY(list->property("fetching").toBool());
        // The server is still sending the list: nothing has read it to its end yet.
        QCOMPARE(
            tdb->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                                       " AND query LIKE '%OC.CODIGO_EMPRESA%' AND pid <> pg_backend_pid()"))
                .toInt(),
            1);
        QTRY_VERIFY_WITH_TIMEOUT(!list->property("fetching").toBool(), 120000);
        exScreen(0, 0);
        screens = widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho"));
        QCOMPARE(screens.size(), 2);
        QVERIFY(listOf(screens.last())->property("fetching").toBool() ||
                listOf(screens.first())->property("fetching").toBool());
        libExit();
        QVERIFY(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho")).isEmpty());
        QTest::qWait(50);  // nothing of the library runs any more
        QCOMPARE(scalarHost(QStringLiteral("SELECT 41 + 1")).toInt(), 42);
    }

    void nonModalOpeningNeverChecksTheClock() {
        dbSync(0, &host, 0);
        execHost(QStringLiteral("SELECT set_config('kavro.deslocamento_relogio', '10 hours', false)"));
        ModalWatcher watcher;
        exScreen(0, 0);
        exScreen(0, 0);
        QTest::qWait(100);
        QVERIFY(watcher.seen.isEmpty());
        const QWidgetList screens = widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho"));
        QCOMPARE(screens.size(), 2);
        for (QWidget* w : screens) {
            QVERIFY(w->isVisible());
            QCOMPARE(w->windowTitle(), QStringLiteral("Conferência Física de Suprimentos"));
        }
        screens.first()->close();  // closing a non-modal screen hides it
        QCOMPARE(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho")).size(), 2);
        QVERIFY(!screens.first()->isVisible());
        // LibExit takes the screens with it: without the data module they could not work
        libExit();
        QVERIFY(widgetsNamed(QStringLiteral("F_ConferenciaFisicaRedespacho")).isEmpty());
    }
};

QTEST_MAIN(TstLibraryExports)
#include "tst_library_exports.moc"
