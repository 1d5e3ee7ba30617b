#include "library/library_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QSqlDatabase>

#include "conferencia_fisica.h"
#include "forms_framework/erro.h"
#include "forms_framework/pesquisa_global.h"
#include "host_interface/datamodule_library.h"
#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "platform/db/errors.h"
#include "platform/db/log.h"
#include "platform/db/value.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/translations.h"
#include "platform/ui/worker.h"
#include "supply_check/conferencia_fisica_redespacho.h"

QPointer<TF_ConferenciaFisicaRedespacho> F_ConferenciaFisicaRedespacho;

namespace {

bool temQApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

template <typename T>
void libera(T*& referencia) {
    T* objeto = referencia;
    referencia = nullptr;
    delete objeto;
}

}  // namespace

bool RelogiosDivergentes(double servidor, double local) {
    const double tolerancia = 0.125;
    return servidor - tolerancia > local || servidor + tolerancia < local;
}

namespace {

// No work of the library may run once its objects start to go. The host ends its application
// object before it exits: the application's post routines stop the work then. A library that ever
// queued work stays loaded (the queue of work keeps it: unloading it only lets go of it); one that
// did not is unloaded for good, and takes its post routine back first.
void paraTrabalhos() {
    platform::ui::Worker::stopAll();
}

__attribute__((destructor)) void aoDescarregar() {
    qRemovePostRoutine(&paraTrabalhos);
}

}  // namespace

LibraryApplication& LibraryApplication::instance() {
    static LibraryApplication* app = [] {
        qAddPostRoutine(&paraTrabalhos);
        return new LibraryApplication;
    }();
    static struct Fim {
        ~Fim() { delete app; }
    } fim;
    return *app;
}

LibraryApplication::~LibraryApplication() {
    // The library is being unloaded: no work of it may run on (its code goes away), then whatever is
    // still alive goes with it (widgets only while the host's QApplication exists).
    platform::ui::Worker::stopAll();
    if (!temQApplication()) return;
    fechaTelas();
    liberaSingletons();
    delete janela_.data();
}

void LibraryApplication::fechaTelas() {
    const QList<QPointer<QWidget>> telas = std::exchange(telas_, {});
    for (const QPointer<QWidget>& tela : telas) delete tela.data();
}

void LibraryApplication::criaSingletons() {
    if (criados_) return;
    F_PesquisaGlobal = new TF_PesquisaGlobal;
    F_PesquisaGlobal2 = new TF_PesquisaGlobal2;
    F_PesquisaGlobal5 = new TF_PesquisaGlobal5;
    F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report;
    F_Erro = new TF_Erro;
    DataModule_Library = new TDataModule_Library;
    platform::FormatSettings::setShortDatePattern(QStringLiteral("dd/mm/yyyy"));
    // Qt's own texts (buttons, the edit menu of text boxes, key names) in the workstation's
    // language, unless the host has put its own translations in place.
    platform::ui::installQtTranslations();
    criados_ = true;
}

void LibraryApplication::liberaSingletons() {
    if (!criados_) return;
    libera(F_PesquisaGlobal);
    libera(F_PesquisaGlobal2);
    libera(F_PesquisaGlobal5);
    libera(F_PesquisaGlobal5Report);
    libera(F_Erro);
    libera(DataModule_Library);
    platform::ui::removeQtTranslations();
    criados_ = false;
}

void LibraryApplication::criaJanela() {
    if (janela_) return;
    janela_ = new QWidget;
    janela_->setObjectName(QStringLiteral("LibraryApplicationWindow"));
    janela_->setAttribute(Qt::WA_DontShowOnScreen);
    janela_->winId();
}

void LibraryApplication::adotaTela(QWidget* tela) {
    telas_.removeAll(QPointer<QWidget>());
    telas_.append(tela);
}

// ---------------------------------------------------------------------------------------------
// Entry points

extern "C" CONFERENCIA_FISICA_EXPORT void DBSync(uintptr_t, hDBIDb handle, uintptr_t) {
    LibraryApplication& app = LibraryApplication::instance();
    platform::ui::requireUiThread("DBSync");
    LibrarySettings::startLog();
    app.criaSingletons();
    app.criaJanela();
    platform::ui::setExceptionHandler([](QObject* sender, const platform::Error& error) {
        if (F_Erro) F_Erro->Translate(sender, error);
    });
    if (!handle) throw platform::Error(QStringLiteral("DBSync: no database handle"));
    DataModule_Library->AdotaConexao(*handle);
}

namespace {

void abreTela(unsigned char modal) {
    LibraryApplication& app = LibraryApplication::instance();
    // The clocks are read before the screen is created: its purchase list goes on filling from the
    // event loop once created, and any statement after it would first have to read every row.
    // A failure of the server's clock leaves no screen behind.
    const double servidor = DataHoraServidor();
    // The server clock keeps whole seconds: the workstation's is compared at the same precision.
    QDateTime agora = QDateTime::currentDateTime();
    agora.setTime(QTime(agora.time().hour(), agora.time().minute(), agora.time().second()));
    const double local = platform::toTDateTime(agora);
    auto* tela = new TF_ConferenciaFisicaRedespacho(nullptr);
    app.adotaTela(tela);
    F_ConferenciaFisicaRedespacho = tela;
    if (!modal) {
        tela->show();
        return;
    }
    if (RelogiosDivergentes(servidor, local))
        platform::ui::showWarning(
            nullptr, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
    else
        tela->exec();
    delete tela;
}

}  // namespace

// No exception crosses into the host, whose runtime may not know ours: a failure is shown here.
extern "C" CONFERENCIA_FISICA_EXPORT void Ex_F_ConferenciaFisicaRedespacho(uintptr_t, unsigned char modal) {
    if (!temQApplication() || !platform::ui::onUiThread()) return;
    if (!DataModule_Library || !DataModule_Library->Database1->connected()) {
        platform::ui::showWarning(nullptr,
                                  QStringLiteral("A biblioteca não está conectada ao banco de dados: "
                                                 "o sistema deve chamar DBSync antes de abrir a tela."));
        return;
    }
    platform::ui::guarded(nullptr, [modal] { abreTela(modal); });
}

extern "C" CONFERENCIA_FISICA_EXPORT void LibExit(void) {
    LibraryApplication& app = LibraryApplication::instance();
    // Nothing of the library may run once it is released: the label runs are stopped first (their
    // statements cancelled, their threads ended), then the screens, which cannot work without the
    // data module, then the singletons in the order of their creation.
    platform::ui::Worker::stopAll();
    app.fechaTelas();
    app.liberaSingletons();
    platform::ui::setExceptionHandler(nullptr);
    platform::log::stop();
}
