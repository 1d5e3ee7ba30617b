#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>
#include <functional>
#include <memory>

#include "conferencia_fisica.h"
#include "forms_framework/base_forms.h"
#include "forms_framework/erro.h"
#include "forms_framework/mensagem_padrao.h"
#include "forms_framework/processar_contabilizacao_inconsistencia.h"
#include "host_interface/shared_routines.h"
#include "library/library_main.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/translations.h"
#include "printer_bench.h"
#include "test_database.h"
#include "ui_TF_MensagemPadrao.h"
#include "ui_TF_ProcessarContabilizacaoInconsistencia.h"

using namespace platform;

namespace {

// A working screen of the kind every screen of the library is: its button "Falha" runs a handler
// that fails the way the test tells it, and it counts its own leave clicks.
class TelaTeste : public TF_Single_Form5 {
public:
    explicit TelaTeste(bool sairProprio = false) : sairProprio_(sairProprio) {
        setObjectName(QStringLiteral("F_TelaTeste"));
        setWindowTitle(QStringLiteral("Tela de teste"));
        B_Falha = new QToolButton;
        B_Falha->setObjectName(QStringLiteral("B_Falha"));
        B_Falha->setText(QStringLiteral("&Falha"));
        addToolBarWidget(B_Falha);
        auto* area = new QWidget;
        auto* layout = new QVBoxLayout(area);
        Edt1 = new QLineEdit(area);
        Edt2 = new QLineEdit(area);
        Memo = new QPlainTextEdit(area);
        Grade = new ui::DBGrid(area);
        for (QWidget* w : {static_cast<QWidget*>(Edt1), static_cast<QWidget*>(Edt2),
                           static_cast<QWidget*>(Memo), static_cast<QWidget*>(Grade)})
            layout->addWidget(w);
        setContent(area);
        connect(B_Falha, &QToolButton::clicked, this, ui::guardedSlot(this, [this] { falha(); }));
        resize(500, 400);
    }
    void B_SairClick() override {
        ++sairClicks;
        if (!sairProprio_) TF_Single_Form5::B_SairClick();
    }
    std::function<void()> falha = [] {};
    QToolButton* B_Falha;
    QLineEdit* Edt1;
    QLineEdit* Edt2;
    QPlainTextEdit* Memo;
    ui::DBGrid* Grade;
    int sairClicks = 0;

private:
    bool sairProprio_;
};

// Acts on whatever shows modally, as a user would, once each time a window shows.
class Usuario : public QObject {
public:
    using Acao = std::function<bool(QWidget*)>;  // true when it dealt with the window
    explicit Usuario(Acao acao) : acao_(std::move(acao)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == ultimo_) return;
            ultimo_ = w;  // watched before acting: acting may close it at once
            w->installEventFilter(this);
            if (!acao_(w) && ultimo_ == w) ultimo_ = nullptr;
        });
        timer_.start(15);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == ultimo_ && event->type() == QEvent::Hide) ultimo_ = nullptr;  // it may come back
        return false;
    }

private:
    Acao acao_;
    QTimer timer_;
    QPointer<QWidget> ultimo_;
};

QString pastaImagens() {
    const QString dir = QStringLiteral(CF_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

void fechaErro(QWidget* w) {
    w->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->click();
}

}  // namespace

class TstFormsFramework : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> tdb;
    QSqlDatabase host;
    std::unique_ptr<QTemporaryDir> pastaLog;

    QVariant scalar(const QString& sql) { return tdb->scalar(sql); }
    QString arquivoLog() const { return pastaLog->filePath(QStringLiteral("conferencia_fisica.log")); }
    // The technical text's last line: where the library's log is.
    QString linhaLog() const { return QStringLiteral("\nLog: ") + arquivoLog(); }

    // What the clerk copies for support: a handler fails, and "Copiar informações técnicas" of the
    // error dialog puts the texts on the clipboard.
    QString copiaInformacoesTecnicas(const std::function<void()>& falha) {
        TelaTeste tela;
        tela.show();
        tela.falha = falha;
        Usuario usuario([&](QWidget* w) {
            if (w != F_Erro) return false;
            w->findChild<QAction*>(QStringLiteral("Copiarinformaestcnicas1"))->trigger();
            fechaErro(w);
            return true;
        });
        tela.B_Falha->click();
        return QApplication::clipboard()->text();
    }

    // Shows a standard message with the error sound, whose file holds `wav`, and answers it with
    // Enter; whether it was shown.
    bool mostraComSom(const QTemporaryDir& pasta, const QByteArray& wav, const QString& texto) {
        QFile som(pasta.filePath(QStringLiteral("Erro.wav")));
        if (!som.open(QIODevice::WriteOnly) || som.write(wav) != wav.size()) return false;
        som.close();
        qputenv("KAVRO_ERROR_SOUND", som.fileName().toUtf8());
        bool mostrou = false;
        Usuario usuario([&](QWidget* w) {
            auto* msg = qobject_cast<TF_MensagemPadrao*>(w);
            if (!msg) return false;
            mostrou = true;
            QTest::keyClick(msg->form()->btnOk, Qt::Key_Return);
            return true;
        });
        MostraMensagemPadrao(texto, 14, true);
        return mostrou;
    }

private slots:
    void init() {
        tdb = std::make_unique<TestDatabase>();
        REQUIRE_DB(*tdb);
        host = tdb->open(QStringLiteral("host"));
        tdb->exec(
            QStringLiteral("INSERT INTO kavro_fis.empresa (codigo_empresa, razao_social) VALUES (1, "
                           "'Frigorífico Matriz ltda')"));
        QSqlQuery(host).exec(QStringLiteral("SELECT kavro.pkg_kavro_set_empresa(1)"));
        pastaLog = std::make_unique<QTemporaryDir>();
        qputenv("KAVRO_LOG_DIR", pastaLog->path().toUtf8());
        LibraryApplication::instance().criaSingletons();
        DBSync(0, &host, 0);
    }
    void cleanup() {
        LibExit();
        host = QSqlDatabase();
        tdb.reset();
        qunsetenv("KAVRO_ERROR_SOUND");
        qunsetenv("KAVRO_SOUND_DEVICE");
        qunsetenv("KAVRO_LOG_DIR");
        pastaLog.reset();
    }

    void errorInAHandlerReachesTheErrorDialogOnce() {
        const QString tecnico = QStringLiteral(
            "ERROR:  23505: duplicate key value violates unique constraint \"pk_x\"\nDETAIL:  Key (id)=(1) "
            "already exists.");
        QSqlQuery q(host);
        q.prepare(QStringLiteral("SELECT kavro.pkg_erro_mensagem_erro(?)"));
        q.addBindValue(tecnico);
        QVERIFY(q.exec() && q.next());
        const QString esperado = q.value(0).toString();
        QCOMPARE(esperado, QStringLiteral("Este registro já existe e não pode ser gravado em duplicidade."));

        TelaTeste tela;
        tela.falha = [&] { throw Error(tecnico, QStringLiteral("23505")); };
        tela.show();
        int dialogos = 0;
        bool semMoldura = false, ficouAposEsc = false;
        QString mostrado, guardado;
        Usuario usuario([&](QWidget* w) {
            if (w != F_Erro) return false;
            ++dialogos;
            mostrado = F_Erro->mensagemExibida();
            guardado = F_Erro->sMensagemTecnica;
            semMoldura = F_Erro->windowFlags() & Qt::FramelessWindowHint;
            F_Erro->grab().save(pastaImagens() + QStringLiteral("/erro.png"));
            // Esc does not end the dialog; "&OK" does
            QTest::keyClick(w, Qt::Key_Escape);
            ficouAposEsc = w->isVisible();
            fechaErro(w);
            return true;
        });
        tela.B_Falha->click();
        QCOMPARE(dialogos, 1);
        QCOMPARE(mostrado, esperado);
        QCOMPARE(guardado, tecnico + linhaLog());
        QVERIFY(semMoldura);
        QVERIFY(ficouAposEsc);
    }

    // An error of the connection itself (closed, lost) has no server text with its code: the
    // database's message for the code applies all the same, never "erro inesperado".
    void connectionErrorsFindTheirMessage_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("codigo");
        QTest::newRow("closed") << "A conexão com o banco de dados está fechada." << "08003";
        QTest::newRow("lost") << "A conexão com o banco de dados foi perdida." << "08006";
    }
    void connectionErrorsFindTheirMessage() {
        QFETCH(QString, texto);
        QFETCH(QString, codigo);
        TelaTeste tela;
        tela.show();
        QString mostrado, tecnico;
        Usuario usuario([&](QWidget* w) {
            if (w != F_Erro) return false;
            mostrado = F_Erro->mensagemExibida();
            tecnico = F_Erro->sMensagemTecnica;
            fechaErro(w);
            return true;
        });
        tela.falha = [&] {
            Error e(texto, codigo);
            e.setContext(QStringLiteral("server closed the connection unexpectedly"));
            throw e;
        };
        tela.B_Falha->click();
        QCOMPARE(mostrado, QStringLiteral("A conexão com o banco de dados foi perdida."));
        QVERIFY2(tecnico.contains(QLatin1String("server closed the connection unexpectedly")), qPrintable(tecnico));
    }

    void enterClosesTheErrorDialog() {
        TelaTeste tela;
        tela.falha = [] { throw Error(QStringLiteral("algo deu errado")); };
        tela.show();
        bool fechou = false;
        Usuario usuario([&](QWidget* w) {
            if (w != F_Erro) return false;
            QTimer::singleShot(0, [w, &fechou] {
                QTest::keyClick(w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1")), Qt::Key_Return);
                fechou = !w->isVisible();
            });
            return true;
        });
        tela.B_Falha->click();
        QVERIFY(fechou);
        QCOMPARE(
            F_Erro->mensagemExibida(),
            QStringLiteral("Ocorreu um erro inesperado. Copie as informações técnicas e envie ao suporte."));
    }

    void twoErrorsInARowShowOnlyTheSecond() {
        TelaTeste tela;
        tela.show();
        QStringList vistos;
        Usuario usuario([&](QWidget* w) {
            if (w != F_Erro) return false;
            vistos << F_Erro->mensagemExibida() + QStringLiteral(" | ") + F_Erro->sMensagemTecnica;
            fechaErro(w);
            return true;
        });
        tela.falha = [] { throw Error(QStringLiteral("ERROR:  23502: null value in column \"x\"")); };
        tela.B_Falha->click();
        tela.falha = [] { throw Error(QStringLiteral("ERROR:  P0001: Ordem de Compra não aprovada.")); };
        tela.B_Falha->click();
        QCOMPARE(vistos,
                 (QStringList{
                     QStringLiteral("Uma informação obrigatória não foi preenchida. | ERROR:  23502: null "
                                    "value in column \"x\"") +
                         linhaLog(),
                     QStringLiteral(
                         "Ordem de Compra não aprovada. | ERROR:  P0001: Ordem de Compra não aprovada.") +
                         linhaLog()}));
    }

    void markerInLowerCaseOpensTheOrdinaryDialog() {
        TelaTeste tela;
        tela.show();
        QStringList janelas;
        Usuario usuario([&](QWidget* w) {
            janelas << w->objectName();
            if (w == F_Erro)
                fechaErro(w);
            else
                w->close();
            return true;
        });
        tela.falha = [] { throw Error(QStringLiteral("falha ctb_online na contabilização")); };
        tela.B_Falha->click();
        QCOMPARE(janelas, QStringList{QStringLiteral("F_Erro")});
        QCOMPARE(F_Erro->sMensagemTecnica, QStringLiteral("falha ctb_online na contabilização") + linhaLog());
    }

    void copiesTheTechnicalInformation() {
        tdb->exec(
            QStringLiteral("INSERT INTO kavro.mensagem_erro_conhecida (tipo, padrao, mensagem) "
                           "VALUES ('CODIGO_ERRO', 'XX999', E'Primeira linha\\r\\nSegunda linha')"));
        const QString copiado =
            copiaInformacoesTecnicas([] { throw Error(QStringLiteral("ERROR:  XX999: falha interna")); });
        QCOMPARE(copiado,
                 QStringLiteral("****** Mensagem Exibida ******\r\nPrimeira linha\r\nSegunda linha\r\n\r\n"
                                "****** Mensagem Técnica ******\r\nERROR:  XX999: falha interna") +
                     linhaLog() + QStringLiteral("\r\n"));
        QCOMPARE(copiado.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size() + 1,
                 6);  // the empty line counts
    }

    // A statement that fails in a handler: the log file gets the error with its SQLSTATE and the
    // statement, and the technical text the clerk copies for support says where that file is.
    void errorIsLoggedAndTheDialogNamesTheLog() {
        const QString copiado = copiaInformacoesTecnicas([] {
            Query q(QStringLiteral("Data_Base"));
            q.setSql({QStringLiteral("SELECT 1 / (SELECT count(*) FROM kavro_fis.empresa WHERE false)")});
            q.open();
        });
        QVERIFY2(copiado.endsWith(QStringLiteral("\nLog: ") + arquivoLog() + QStringLiteral("\r\n")),
                 qPrintable(copiado));
        QFile arquivo(arquivoLog());
        QVERIFY2(arquivo.open(QIODevice::ReadOnly), qPrintable(arquivoLog()));
        const QString log = QString::fromUtf8(arquivo.readAll());
        QVERIFY2(log.contains(QLatin1String(" error kavro.ui: error shown to the user: SQLSTATE 22012: ")),
                 qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("division by zero")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("\tStatement: SELECT 1 / (SELECT count(*)")), qPrintable(log));
    }

    // When the database cannot compose the message (a lost connection, a missing function) the clerk
    // still sees the error in its own words, and the technical text says which statement failed.
    void failingMessageQueryStillTellsTheClerk() {
        tdb->exec(
            QStringLiteral("ALTER FUNCTION kavro.pkg_erro_mensagem_erro(text) RENAME TO mensagem_erro_fora"));
        TelaTeste tela;
        tela.show();
        QStringList mostrados;
        QString tecnico;
        Usuario usuario([&](QWidget* w) {
            if (w != F_Erro) return false;
            mostrados << F_Erro->mensagemExibida();
            tecnico = F_Erro->sMensagemTecnica;
            fechaErro(w);
            return true;
        });
        tela.falha = [] { throw Error(QStringLiteral("conexão perdida")); };
        tela.B_Falha->click();
        QCOMPARE(mostrados.size(), 1);
        QVERIFY2(mostrados.first().contains(QStringLiteral("conexão perdida")),
                 qPrintable(mostrados.first()));
        QVERIFY2(!mostrados.first().contains(QLatin1String("inesperado")), qPrintable(mostrados.first()));
        QVERIFY2(tecnico.contains(QLatin1String("forms_framework/mensagem_erro")), qPrintable(tecnico));
        QVERIFY2(tecnico.contains(QLatin1String("pkg_erro_mensagem_erro")), qPrintable(tecnico));
    }

    void accountingErrorWithoutInconsistenciesShowsNothing() {
        TelaTeste tela;
        tela.show();
        int janelas = 0;
        Usuario usuario([&](QWidget* w) {
            ++janelas;
            w->close();
            return true;
        });
        tela.falha = [] {
            Query q(QStringLiteral("Data_Base"));
            q.setSql(
                {QStringLiteral("SELECT kavro_fis.pkg_contabilizacao_online_falha('lançamento sem conta')")});
            q.open();
        };
        tela.B_Falha->click();
        QTest::qWait(50);
        QCOMPARE(janelas, 0);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM kavro_fis.inconsistencia_contabilizacao_dados"))
                     .toInt(),
                 0);
    }

    void accountingErrorListsTheInconsistenciesThenResets() {
        TelaTeste tela;
        tela.show();
        QStringList visto;
        Usuario usuario([&](QWidget* w) {
            auto* lista = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w);
            if (!lista) {
                w->close();
                visto << w->objectName();
                return true;
            }
            ui::DBGrid* grade = lista->form()->cxGrid1;
            visto << lista->windowTitle() << grade->footerText(0);
            for (int r = 0; r < lista->Q_Inconsistencia->recordCount(); ++r) {
                lista->Q_Inconsistencia->setCurrentRow(r);
                visto << lista->Q_Inconsistencia->fieldByName(QStringLiteral("DOCUMENTO")).asString();
            }
            visto << lista->sEmpresaContabil;
            lista->grab().save(pastaImagens() + QStringLiteral("/inconsistencias.png"));
            lista->B_Sair()->click();
            return true;
        });
        tela.falha = [] {
            Query q(QStringLiteral("Data_Base"));
            q.setSql(
                {QStringLiteral("SELECT kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(1, "
                                "CAST('2026-12-01 10:00:00' AS timestamp), 10, 'NFE', 'DOC-2', 'Conta "
                                "contábil não informada')"),
                 QStringLiteral(", kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(1, "
                                "CAST('2026-11-30 08:00:00' AS timestamp), 11, 'NFE', 'DOC-1', 'Centro de "
                                "custo inativo')"),
                 QStringLiteral(", kavro_fis.pkg_contabilizacao_online_falha('lote com inconsistências')")});
            q.open();
        };
        tela.B_Falha->click();
        QCOMPARE(visto, (QStringList{QStringLiteral("Inconsistências Contábeis"), QStringLiteral("Total:2"),
                                     QStringLiteral("DOC-1"), QStringLiteral("DOC-2"),
                                     QStringLiteral("FRIGORíFICO MATRIZ LTDA")}));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM kavro_fis.inconsistencia_contabilizacao_dados"))
                     .toInt(),
                 0);
        QCOMPARE(
            scalar(QStringLiteral("SELECT count(*) FROM kavro_fis.inconsistencia_contab_pendente")).toInt(),
            0);
    }

    void errorBeforeSynchronisationGetsAPlainBox() {
        LibExit();  // no exception handler installed any more
        QString texto;
        Usuario usuario([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return false;
            texto = box->text() + QStringLiteral(" / ") + QString::number(box->icon());
            box->button(QMessageBox::Ok)->click();
            return true;
        });
        ui::guarded(nullptr, [] { throw Error(QStringLiteral("sem conexão")); });
        QCOMPARE(texto, QStringLiteral("sem conexão / %1").arg(int(QMessageBox::Critical)));
        LibraryApplication::instance().criaSingletons();
    }

    // Qt's own texts speak the workstation's language once the library is loaded: the buttons of
    // its questions, the edit menu of text boxes and the key names of the error dialog's menu.
    void qtTextsSpeakPortuguese() {
        QCOMPARE(QLocale::system().language(), QLocale::Portuguese);
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries << a->text().section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(entries, (QStringList{"&Desfazer", "&Refazer", "Recor&tar", "&Copiar", "&Colar", "Excluir",
                                       "Selecionar tudo"}));
        auto* fechar = F_Erro->findChild<QAction*>(QStringLiteral("Fechar1"));
        QVERIFY(fechar);
        QCOMPARE(fechar->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Enter"));
        QDialogButtonBox caixa(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(caixa.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
        QStringList botoes;
        Usuario usuario([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return false;
            for (QAbstractButton* b : box->buttons()) botoes << b->text();
            box->grab().save(pastaImagens() + QStringLiteral("/pergunta_sim_nao.png"));
            box->button(QMessageBox::No)->click();
            return true;
        });
        QVERIFY(!ui::askYesNo(nullptr, QStringLiteral("Deseja enviar os dados para impressora?")));
        botoes.sort();
        QCOMPARE(botoes, (QStringList{"&Não", "&Sim"}));
    }

    // A host with translations of Qt's texts of its own keeps them: the library installs none over
    // them and takes none of them away; its own questions still say "Sim" and "Não".
    void hostsOwnTranslationsStay() {
        LibExit();  // the library's translators go with it
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
        QTranslator doHost;
        QVERIFY(doHost.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QVERIFY(QCoreApplication::installTranslator(&doHost));
        auto semHost = qScopeGuard([&] { QCoreApplication::removeTranslator(&doHost); });
        LibraryApplication::instance().criaSingletons();
        DBSync(0, &host, 0);
        QVERIFY(!ui::qtTranslationsInstalled());
        QCOMPARE(QCoreApplication::translate("QShortcut", "Return"), QStringLiteral("Return"));  // the host's
        QStringList botoes;
        Usuario usuario([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) return false;
            for (QAbstractButton* b : box->buttons()) botoes << b->text();
            box->button(QMessageBox::Yes)->click();
            return true;
        });
        QVERIFY(ui::askYesNo(nullptr, QStringLiteral("Deseja enviar os dados para impressora?")));
        botoes.sort();
        QCOMPARE(botoes, (QStringList{"&Não", "&Sim"}));
        LibExit();
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"),
                 QStringLiteral("&Sim"));  // still the host's
        semHost.dismiss();
        QCoreApplication::removeTranslator(&doHost);
        LibraryApplication::instance().criaSingletons();  // as init left it, for cleanup
        DBSync(0, &host, 0);
    }

    void escRunsTheScreensOwnLeave() {
        TelaTeste propria(true);
        propria.show();
        QApplication::setActiveWindow(&propria);
        QVERIFY(QTest::qWaitForWindowActive(&propria));
        QTest::keyClick(propria.Edt1, Qt::Key_Escape);
        QCOMPARE(propria.sairClicks, 1);
        QVERIFY(propria.isVisible());  // its own B_SairClick keeps it open

        TelaTeste comum;
        comum.show();
        QApplication::setActiveWindow(&comum);
        QVERIFY(QTest::qWaitForWindowActive(&comum));
        QTest::keyClick(comum.Edt1, Qt::Key_Escape);
        QCOMPARE(comum.sairClicks, 1);
        QVERIFY(!comum.isVisible());
    }

    void enterMovesOnLikeTab() {
        TelaTeste tela;
        tela.show();
        QApplication::setActiveWindow(&tela);
        QVERIFY(QTest::qWaitForWindowActive(&tela));
        tela.Edt1->setFocus();
        tela.Edt1->setText(QStringLiteral("abc"));
        QTest::keyClick(tela.Edt1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), tela.Edt2);
        QCOMPARE(tela.Edt1->text(), QStringLiteral("abc"));

        tela.Memo->setFocus();
        QTest::keyClicks(tela.Memo, QStringLiteral("a"));
        QTest::keyClick(tela.Memo, Qt::Key_Return);
        QTest::keyClicks(tela.Memo, QStringLiteral("b"));
        QCOMPARE(tela.Memo->toPlainText(), QStringLiteral("a\nb"));  // a new line in a multi-line box

        Query dados(QStringLiteral("Data_Base"));
        dados.setSql({QStringLiteral("SELECT 1 AS A, 2 AS B, 3 AS C")});
        tela.Grade->setDataSet(&dados);
        tela.Grade->addColumn(QStringLiteral("A"), QStringLiteral("A"));
        tela.Grade->addColumn(QStringLiteral("B"), QStringLiteral("B"));
        tela.Grade->addColumn(QStringLiteral("C"), QStringLiteral("C"));
        dados.open();
        tela.Grade->setFocus();
        tela.Grade->setCurrentColumnIndex(1);
        QTest::keyClick(tela.Grade, Qt::Key_Return);
        QCOMPARE(tela.Grade->currentColumnIndex(), 2);
        QTest::keyClick(tela.Grade, Qt::Key_Return);
        QCOMPARE(tela.Grade->currentColumnIndex(), 0);  // from the last column back to the first
        QCOMPARE(QApplication::focusWidget(), tela.Grade);
    }

    // Enter moves exactly one column, on the grid itself and from a cell's editor, however deep
    // the grid sits in the form (a grid of seven columns: no coincidence of a small count).
    void enterMovesOneColumnInAWideGrid_data() {
        QTest::addColumn<bool>("inEditor");
        QTest::newRow("on the grid") << false;
        QTest::newRow("in a cell editor") << true;
    }
    void enterMovesOneColumnInAWideGrid() {
        QFETCH(bool, inEditor);
        TelaTeste tela;
        tela.resize(900, 400);
        tela.show();
        QApplication::setActiveWindow(&tela);
        QVERIFY(QTest::qWaitForWindowActive(&tela));
        Query dados(QStringLiteral("Data_Base"));
        dados.setSql({QStringLiteral("SELECT 1 AS A, 2 AS B, 3 AS C, 4 AS D, 5 AS E, 6 AS F, 7 AS G")});
        dados.setCachedUpdates(true);  // cells take typing
        tela.Grade->setDataSet(&dados);
        for (const char* c : {"A", "B", "C", "D", "E", "F", "G"})
            tela.Grade->addColumn(QLatin1String(c), QLatin1String(c));
        dados.open();
        tela.Grade->setFocus();
        tela.Grade->setCurrentColumnIndex(0);
        QList<int> columns;
        for (int i = 0; i < 8; ++i) {
            if (inEditor) {
                QTest::keyClick(tela.Grade, Qt::Key_9);  // opens the cell's editor
                QWidget* editor = QApplication::focusWidget();
                QVERIFY(editor && editor != tela.Grade);
                QTest::keyClick(editor, Qt::Key_Return);
            } else {
                QTest::keyClick(tela.Grade, Qt::Key_Return);
            }
            QTest::qWait(20);  // whatever the grid and the editor do after the key
            columns << tela.Grade->currentColumnIndex();
            QCOMPARE(QApplication::focusWidget(), tela.Grade);
        }
        QCOMPARE(columns, (QList<int>{1, 2, 3, 4, 5, 6, 0, 1}));
        QCOMPARE(dados.recNo(), 1);
        if (inEditor) {
            QStringList typed;
            for (int c = 0; c < dados.fieldCount(); ++c) typed << dados.fieldAt(c).asString();
            QCOMPARE(typed, (QStringList{"9", "9", "9", "9", "9", "9", "9"}));
        }
    }

    void standardMessage() {
        qputenv("KAVRO_ERROR_SOUND", QByteArray("/nonexistent/Erro.wav"));
        const QString longo =
            QStringLiteral("Etiqueta não impressa: a impressora da linha de desossa não respondeu. ")
                .repeated(8);
        const int beepsAntes = TF_MensagemPadrao::beepsTocados();
        QStringList visto;
        Usuario usuario([&](QWidget* w) {
            auto* msg = qobject_cast<TF_MensagemPadrao*>(w);
            if (!msg) return false;
            QLabel* rotulo = msg->form()->lblMsg;
            visto << rotulo->text().left(20) << QString::number(rotulo->font().pointSize())
                  << QString::number(rotulo->font().bold())
                  << QStringLiteral("%1x%2").arg(rotulo->width()).arg(rotulo->height())
                  << QString::number(rotulo->wordWrap()) << QString::number(msg->form()->btnSim->isVisible())
                  << QString::number(msg->form()->btnNao->isVisible())
                  << QString::number(bool(msg->windowFlags() & Qt::WindowStaysOnTopHint))
                  << QString::number(bool(msg->windowFlags() & Qt::WindowCloseButtonHint));
            msg->grab().save(pastaImagens() + QStringLiteral("/mensagem_padrao.png"));
            QTest::keyClick(msg, Qt::Key_Escape);
            visto << QString::number(msg->isVisible());
            QTest::keyClick(msg->form()->btnOk, Qt::Key_Return);
            visto << QString::number(msg->isVisible());
            return true;
        });
        MostraMensagemPadrao(QStringLiteral("   ") + longo + QStringLiteral("  "), 20, true);
        QCOMPARE(visto, (QStringList{longo.trimmed().left(20), "20", "1", "682x242", "1", "0", "0", "1", "0",
                                     "1", "0"}));
        QCOMPARE(TF_MensagemPadrao::beepsTocados(), beepsAntes + 1);
    }

    void standardMessageWithASoundFileDoesNotBeep() {
        QTemporaryDir pasta;
        const int beepsAntes = TF_MensagemPadrao::beepsTocados();
        QVERIFY(
            mostraComSom(pasta,
                         QByteArray("RIFF\x24\0\0\0WAVEfmt "
                                    "\x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0",
                                    44),
                         QStringLiteral("Balança sem comunicação")));
        QCOMPARE(TF_MensagemPadrao::beepsTocados(), beepsAntes);
    }

    // The error sound's samples reach the sound device named by the settings (here ALSA's file
    // device, which writes them to a file), while the message is shown and answered.
    void standardMessagePlaysItsSoundOnTheDevice() {
        QTemporaryDir pasta;
        QByteArray amostras;
        for (int i = 0; i < 16000; ++i) amostras += char((i * 31) & 0xff);
        QByteArray wav("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data",
                       40);
        const quint32 tamanho = quint32(amostras.size());
        for (int b = 0; b < 4; ++b) wav += char((tamanho >> (8 * b)) & 0xff);
        const QString saida = pasta.filePath(QStringLiteral("alto-falante.raw"));
        qputenv("KAVRO_SOUND_DEVICE", QStringLiteral("file:'%1',raw").arg(saida).toUtf8());
        const int beepsAntes = TF_MensagemPadrao::beepsTocados();
        QVERIFY(mostraComSom(pasta, wav + amostras, QStringLiteral("Etiqueta não impressa")));
        QTRY_VERIFY(QFileInfo(saida).size() == amostras.size());
        QFile tocado(saida);
        QVERIFY(tocado.open(QIODevice::ReadOnly));
        QCOMPARE(tocado.readAll(), amostras);
        QCOMPARE(TF_MensagemPadrao::beepsTocados(), beepsAntes);
    }

    void reportPrintsOnTheDefaultPrinter() {
        PrinterListener impressora;
        REQUIRE_BENCH(impressora);
        CupsScheduler cups;
        REQUIRE_BENCH(cups);
        QVERIFY2(cups.addRawQueue(QStringLiteral("relatorios"), impressora.deviceUri()),
                 qPrintable(cups.error()));
        QVERIFY2(cups.setDefault(QStringLiteral("relatorios")), qPrintable(cups.error()));
        cups.applyEnvironment();

        QSqlQuery(host).exec(QStringLiteral(
            "SELECT kavro_fis.pkg_contabilizacao_online_registra_inconsistencia(1, '2026-12-01 10:00', 77, "
            "'NFE', 'DOC-77', 'Conta contábil 3.1.01 sem vínculo com o centro de custo da desossa')"));
        QSqlQuery(host).exec(
            QStringLiteral("SELECT kavro_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
        TF_ProcessarContabilizacaoInconsistencia lista;
        QCOMPARE(lista.Q_Inconsistencia->recordCount(), 1);
        lista.show();
        QTest::mouseClick(lista.form()->B_Imprime, Qt::LeftButton);
        QVERIFY(impressora.waitForJobs(1, 30000));
        const QByteArray pdf = impressora.jobs().constFirst();
        QVERIFY(pdf.startsWith("%PDF"));
        QTemporaryFile arquivo;
        QVERIFY(arquivo.open());
        arquivo.write(pdf);
        arquivo.flush();
        QProcess texto;
        texto.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), arquivo.fileName(), QStringLiteral("-")});
        QVERIFY(texto.waitForFinished(30000));
        const QString conteudo = QString::fromUtf8(texto.readAllStandardOutput());
        const QString hoje = FormatSettings::formatDate(DataHoraServidor());
        for (const QString& parte :
             {QStringLiteral("Relação Inconsistências Contabilização"), QStringLiteral("Empresa:"),
              QStringLiteral("FRIGORíFICO MATRIZ LTDA"), QStringLiteral("Período:"),
              hoje + QStringLiteral(" a ") + hoje, QStringLiteral("Espécie"), QStringLiteral("DOC-77"),
              QStringLiteral("Conta contábil 3.1.01 sem vínculo"), QStringLiteral("desossa"),
              QStringLiteral("01/12/2026 10:00:00"), QStringLiteral("Emissão:"), QStringLiteral("Pag.: 1")})
            QVERIFY2(conteudo.contains(parte), qPrintable(parte + QStringLiteral(" not in:\n") + conteudo));
    }
};

QTEST_MAIN(TstFormsFramework)
#include "tst_forms_framework.moc"
