#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/db/connection_params.h"
#include "platform/db/dialect.h"
#include "platform/db/engine.h"

class QThread;

namespace platform {

class DataSet;

// A database component: an alias (DatabaseName) through which datasets find their connection,
// a driver, a parameter list of "NAME=VALUE" lines, and either a connection of its own (opened
// from its connection parameters) or a host connection adopted without taking ownership.
//
// Parameters of an own connection, unless connection parameters were given as a value
// (setConnectionParams): see ConnectionParams::fromParams. Every other parameter (the classic
// engine settings, "DEFAULT COMPANY", "LANGUAGE", ...) is kept in the list for whoever reads it.
//
// A database belongs to the thread that created it: its aliases are that thread's, and its
// connection serves that thread only (any other thread gets a clear error). Only cancel() may be
// called from another thread.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    QString databaseName() const { return alias_; }
    // Registers the alias in the owner thread's registry; raises when another database of the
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

    // Connection parameters for an own connection given as a value (driver and parameter list
    // included); an empty value goes back to building them from the parameter list.
    void setConnectionParams(const ConnectionParams& params);
    // What an own connection would be opened from.
    ConnectionParams connectionParams() const;

    bool connected() const;
    bool adopted() const { return adopted_; }

    // Uses an open host connection, on the thread that owns it. No after-connect handler runs;
    // release or close never closes it.
    void adopt(const QSqlDatabase& host);
    // Lets go of an adopted connection without closing it (the handle becomes "none").
    void releaseHandle();

    // Opens a connection of its own from the connection parameters, then runs afterConnect.
    void open();
    // Takes an open connection of its own (a pooled one); afterConnect does not run.
    void openWith(std::unique_ptr<Engine> engine, const QString& driver);
    // Closes the datasets and hands the own connection back (nullptr when there is none); an
    // explicit transaction still open is rolled back first.
    std::unique_ptr<Engine> takeEngine();
    // Closes the datasets, rolls back an explicit transaction of its own, and closes its own
    // connection or releases an adopted one.
    void close();
    void closeDataSets();

    std::function<void(Database&)> afterConnect;

    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // Asks the server to stop the statement that runs on the connection now; callable from any
    // thread. False when nothing could be cancelled.
    bool cancel();

    // Dialect of the driver (also known before connecting).
    const Dialect& dialect() const;
    // The connection's engine, for the owner thread only.
    Engine& engine();
    QThread* ownerThread() const { return owner_; }

    // Database registered under the alias in the calling thread, or nullptr.
    static Database* find(const QString& alias);
    // As find, raising platform::Error for an unknown alias.
    static Database& byName(const QString& alias);

    void attach(DataSet* dataSet);
    void detach(DataSet* dataSet);

private:
    void unregister();
    void checkThread() const;
    void setEngine(std::unique_ptr<Engine> engine);

    QString alias_;
    QString driver_ = QStringLiteral("QPSQL");
    QStringList params_;
    ConnectionParams explicitParams_;
    bool hasExplicitParams_ = false;
    bool adopted_ = false;
    bool inTransaction_ = false;
    QThread* owner_;
    // Guards engine_ against a cancel() from another thread while the owner replaces it.
    mutable std::mutex engineMutex_;
    std::unique_ptr<Engine> engine_;
    QList<DataSet*> dataSets_;
    void* registry_ = nullptr;
};

// How a thread is named in error texts.
QString describeThread(const QThread* thread);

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
