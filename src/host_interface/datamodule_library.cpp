#include "host_interface/datamodule_library.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "host_interface/library_settings.h"
#include "host_interface/shared_routines.h"
#include "platform/db/dataset.h"
#include "platform/db/value.h"
#include "platform/ui/db_grid.h"

using namespace platform;

TDataModule_Library* DataModule_Library = nullptr;

TDataModule_Library::TDataModule_Library(QObject* owner) : QObject(owner), Database1(new Database(this)) {
    setObjectName(QStringLiteral("DataModule_Library"));
    Database1->setObjectName(QStringLiteral("Database1"));
    Database1->setDatabaseName(kDataBase);
    Database1->setDriverName(QStringLiteral("QPSQL"));
    Database1->afterConnect = &TDataModule_Library::Database1AfterConnect;
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
    // The grids go back to their own texts: the localiser goes with the data module.
    if (cxLocalizer.active()) platform::ui::GridTexts::setTranslator({});
    // Closing releases an adopted connection without closing it: it belongs to the host.
    Database1->close();
    poolConexoes_.clear();
}

void TDataModule_Library::DataModuleCreate() {
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/traducaodevexpress.ini");
    if (!QFileInfo::exists(path)) return;
    if (!cxLocalizer.loadFromFile(path)) return;
    cxLocalizer.selectLanguage(1);
    cxLocalizer.setActive(true);
    // The grids' own texts come from the localiser from now on.
    platform::ui::GridTexts::setTranslator(
        [this](const QString& id, const QString& builtIn) { return cxLocalizer.text(id, builtIn); });
}

void TDataModule_Library::Database1AfterConnect(Database& sender) {
    const QString alias = sender.databaseName();
    {
        Query q(alias);
        q.setSql(sender.dialect().setRoleSql(QStringLiteral("KAVRO_USER"),
                                             LibrarySettings::value(QStringLiteral("role_password"))));
        q.execSQL();
    }
    {
        Query q(alias);
        q.loadSql(QStringLiteral("host_interface/set_nls_parameters"));
        q.execSQL();
    }
    double empresa = 1;
    if (!FormatSettings::parseFloat(sender.param(QStringLiteral("DEFAULT COMPANY")), &empresa)) empresa = 1;
    Query q(alias);
    q.loadSql(QStringLiteral("host_interface/set_empresa"));
    q.paramByName(QStringLiteral("empresa")).setAsFloat(empresa);
    q.execSQL();
}

QString TDataModule_Library::LeParametrosSessao() {
    QStringList lines;
    {
        Query q(QStringLiteral("data_base"));
        q.loadSql(QStringLiteral("host_interface/le_parametros_sessao"));
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QString name = q.fieldByName(QStringLiteral("name")).asString();
            name.remove(QStringLiteral("*BDE*"));
            lines << name + QLatin1Char('=') + q.fieldByName(QStringLiteral("c_value")).asString();
        }
    }
    Query del(QStringLiteral("data_base"));
    del.loadSql(QStringLiteral("host_interface/apaga_parametros_sessao"));
    del.execSQL();
    return lines.join(QLatin1Char('\n'));
}

void TDataModule_Library::AdotaConexao(const QSqlDatabase& handle) {
    Database1->closeDataSets();
    Database1->close();
    Database1->adopt(handle);
    const QString params = LeParametrosSessao();
    Database1->releaseHandle();
    Database1->setParamsText(params);
    Database1->adopt(handle);
    bool ok = false;
    const int language = Database1->param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    siLangDispatcher_Main.setActiveLanguage(ok ? language : 1);
    // Connections opened for workers from now on are like this one; those of the previous
    // adoption are not reused.
    poolConexoes_.clear();
    parametrosConexao_ = platform::ConnectionParams::fromConnection(handle, Database1->params());
    parametrosConexao_ = ParametrosConexaoAtuais();
    emit conexaoAdotada();
}

platform::ConnectionParams TDataModule_Library::ParametrosConexaoAtuais() {
    platform::ConnectionParams params = parametrosConexao_;
    const platform::Value empresa = EmpresaAtual();
    if (!empresa.isNullOrEmpty()) params.setParam(QStringLiteral("DEFAULT COMPANY"), empresa.toString());
    return params;
}
