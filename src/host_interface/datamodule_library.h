#pragma once

#include <QObject>
#include <QSqlDatabase>

#include "host_interface/grid_localizer.h"
#include "host_interface/language_dispatcher.h"
#include "platform/db/connection_pool.h"
#include "platform/db/database.h"

// The data module: the database component through which every query of the library runs (alias
// "Data_Base"), the language dispatcher and the grid texts' localiser.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    explicit TDataModule_Library(QObject* owner = nullptr);
    ~TDataModule_Library() override;

    platform::Database* Database1;
    LanguageDispatcher siLangDispatcher_Main;
    GridLocalizer cxLocalizer;

    // Creation handler: loads "traducaodevexpress.ini" beside the host program when it exists.
    void DataModuleCreate();
    // Runs after a connection of its own is opened: the role, the language settings and the
    // session's company ("DEFAULT COMPANY", 1 when missing or not a number).
    static void Database1AfterConnect(platform::Database& sender);

    // Adopts the host's connection and the parameters it left in the session table, then activates
    // the interface language.
    void AdotaConexao(const QSqlDatabase& handle);
    // Reads the host's parameter rows of the session table and deletes them; the lines
    // "NAME=VALUE" in the order of n_value.
    QString LeParametrosSessao();

    // What a connection like the host's is opened from: driver, server, user, the password in
    // memory only, options, the host's parameter list, and as "DEFAULT COMPANY" the session's
    // current company when they were taken. Kept by AdotaConexao.
    const platform::ConnectionParams& ParametrosConexao() const { return parametrosConexao_; }
    // The same with the session's current company read now (user-interface thread).
    platform::ConnectionParams ParametrosConexaoAtuais();
    // Connections of their own for worker threads, set up as the host's session (Database1AfterConnect).
    platform::ConnectionPool& PoolConexoes() { return poolConexoes_; }

signals:
    // A connection was adopted: the datasets open on the previous one were closed, and screens
    // still open reopen what they show.
    void conexaoAdotada();

private:
    platform::ConnectionParams parametrosConexao_;
    platform::ConnectionPool poolConexoes_;
};

extern TDataModule_Library* DataModule_Library;
