#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/db/dialect.h"
#include "platform/db/engine.h"

namespace platform {

class DataSet;

// A database component: an alias (DatabaseName) through which datasets find their connection,
// a driver, a parameter list of "NAME=VALUE" lines, and either a connection of its own (opened
// from the parameters) or a host connection adopted without taking ownership.
//
// Parameters of an own connection:
//   "SERVER NAME"    PostgreSQL: a libpq connection string ("host=... port=... dbname=...") or a
//                    database name; Oracle: the TNS service name
//   "USER NAME", "PASSWORD"   the login
//   "HOST NAME", "PORT", "DATABASE NAME"   override the parts of the connection string
//   "CONNECT OPTIONS"         further driver options, passed unchanged
// Every other parameter (the classic engine settings, "DEFAULT COMPANY", "LANGUAGE", ...) is kept
// in the list for whoever reads it.
//
// Each thread has its own registry of aliases; an alias is found without regard to case.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    QString databaseName() const { return alias_; }
    // Registers the alias in the calling thread's registry; raises when another database of the
    // thread already uses it.
    void setDatabaseName(const QString& alias);

    QString driverName() const { return driver_; }
    void setDriverName(const QString& driver);

    QStringList params() const { return params_; }
    // Replaces the parameter list; refused while connected.
    void setParams(const QStringList& lines);
    void setParamsText(const QString& text);   // lines separated by line breaks
    QString param(const QString& name) const;  // value of the first line NAME=..., case-insensitive name
    bool hasParam(const QString& name) const;

    bool connected() const { return engine_ != nullptr; }
    bool adopted() const { return adopted_; }

    // Uses an open host connection. No after-connect handler runs; release or close never
    // closes it.
    void adopt(const QSqlDatabase& host);
    // Lets go of an adopted connection without closing it (the handle becomes "none").
    void releaseHandle();

    // Opens a connection of its own from the parameters, then runs afterConnect.
    void open();
    // Closes the datasets, rolls back an explicit transaction of its own, and closes its own
    // connection or releases an adopted one.
    void close();
    void closeDataSets();

    std::function<void(Database&)> afterConnect;

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Dialect of the driver (also known before connecting).
    const Dialect& dialect() const;
    Engine& engine();
    QSqlDatabase connection() const { return connection_; }

    // Database registered under the alias in the calling thread, or nullptr.
    static Database* find(const QString& alias);
    // As find, raising platform::Error for an unknown alias.
    static Database& byName(const QString& alias);

    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

private:
    void unregister();

    QString alias_;
    QString driver_ = QStringLiteral("QPSQL");
    QStringList params_;
    QSqlDatabase connection_;
    QString ownConnectionName_;
    bool adopted_ = false;
    bool inTransaction_ = false;
    std::unique_ptr<Engine> engine_;
    QList<DataSet*> dataSets_;
    void* registry_ = nullptr;
};

// Splits a libpq connection string ("host=... port=... dbname='a b'") into its keywords and values.
QList<QPair<QString, QString>> parseConnectionString(const QString& text);

// Starts a transaction unless one is in progress; rolls back in its destructor what it started
// and did not commit.
class TransactionGuard {
public:
    explicit TransactionGuard(Database& db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit();
    bool started() const { return started_; }

private:
    Database& db_;
    bool started_ = false;
    bool done_ = false;
};

}  // namespace platform
