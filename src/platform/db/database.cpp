#include "platform/db/database.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlDriver>
#include <QThread>

#include "platform/db/dataset.h"
#include "platform/db/errors.h"

namespace platform {

namespace {

using Registry = QHash<QString, Database*>;

// The calling thread's registry. A plain pointer, created with the thread's first alias and
// deleted with its last: a thread-local object with a destructor would pin the library in memory
// until the thread ends, so that a host could never unload it.
thread_local Registry* registryOfThread = nullptr;

Registry& threadRegistry() {
    if (!registryOfThread) registryOfThread = new Registry;
    return *registryOfThread;
}

QString key(const QString& alias) {
    return alias.trimmed().toLower();
}

}  // namespace

QString describeThread(const QThread* thread) {
    if (!thread) return QStringLiteral("no thread");
    if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
        return QStringLiteral("the user-interface thread");
    if (!thread->objectName().isEmpty()) return QStringLiteral("thread \"%1\"").arg(thread->objectName());
    return QStringLiteral("thread 0x%1").arg(reinterpret_cast<quintptr>(thread), 0, 16);
}

Database::Database(QObject* parent) : QObject(parent), owner_(QThread::currentThread()) {}

Database::~Database() {
    try {
        close();
    } catch (...) {
    }
    for (DataSet* ds : dataSets_) ds->databaseGone(this);
    unregister();
}

void Database::unregister() {
    if (!registry_) return;
    // The registry is the owner thread's; a database is destroyed on that thread.
    auto* registry = static_cast<Registry*>(registry_);
    const auto it = registry->find(key(alias_));
    if (it != registry->end() && it.value() == this) registry->erase(it);
    if (registry->isEmpty() && registry == registryOfThread) {
        delete registryOfThread;
        registryOfThread = nullptr;
    }
    registry_ = nullptr;
}

void Database::checkThread() const {
    if (QThread::currentThread() != owner_)
        throw Error(QStringLiteral("Database '%1' belongs to %2 and cannot be used from %3")
                        .arg(alias_, describeThread(owner_), describeThread(QThread::currentThread())));
}

void Database::setDatabaseName(const QString& alias) {
    checkThread();
    if (key(alias) == key(alias_) && registry_ && registry_ == registryOfThread) {
        alias_ = alias;
        return;
    }
    if (!alias.trimmed().isEmpty()) {
        Database* other = find(alias);
        if (other && other != this) throw Error(QStringLiteral("Duplicate database name '%1'").arg(alias));
    }
    unregister();
    alias_ = alias;
    if (!alias.trimmed().isEmpty()) {
        threadRegistry().insert(key(alias), this);
        registry_ = &threadRegistry();
    }
}

void Database::setDriverName(const QString& driver) {
    if (connected()) throw Error(QStringLiteral("Cannot change the driver of a connected database"));
    driver_ = driver;
}

void Database::setParams(const QStringList& lines) {
    if (connected()) throw Error(QStringLiteral("Cannot change the parameters of a connected database"));
    params_ = lines;
}

void Database::setParamsText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('\r'));
    QStringList lines = t.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    setParams(lines);
}

QString Database::param(const QString& name) const {
    ConnectionParams p;
    p.params = params_;
    return p.param(name);
}

bool Database::hasParam(const QString& name) const {
    ConnectionParams p;
    p.params = params_;
    return p.hasParam(name);
}

void Database::setConnectionParams(const ConnectionParams& params) {
    if (connected()) throw Error(QStringLiteral("Cannot change the parameters of a connected database"));
    hasExplicitParams_ = params != ConnectionParams{};
    explicitParams_ = params;
    if (hasExplicitParams_) {
        driver_ = params.driver;
        params_ = params.params;
    }
}

ConnectionParams Database::connectionParams() const {
    if (hasExplicitParams_) {
        ConnectionParams p = explicitParams_;
        p.params = params_;
        return p;
    }
    return ConnectionParams::fromParams(driver_, params_);
}

bool Database::connected() const {
    std::lock_guard lock(engineMutex_);
    return engine_ != nullptr;
}

void Database::setEngine(std::unique_ptr<Engine> engine) {
    std::unique_ptr<Engine> old;
    {
        std::lock_guard lock(engineMutex_);
        old = std::exchange(engine_, std::move(engine));
    }
    // The old engine (an own connection) closes outside the lock.
}

void Database::adopt(const QSqlDatabase& host) {
    checkThread();
    if (!host.isValid() || !host.isOpen())
        throw Error(QStringLiteral("The database handle is not an open connection"));
    if (host.driver() && host.driver()->thread() != QThread::currentThread())
        throw Error(
            QStringLiteral("The host's connection belongs to %1 and cannot be adopted from %2")
                .arg(describeThread(host.driver()->thread()), describeThread(QThread::currentThread())));
    close();
    setEngine(createEngine(host));
    driver_ = host.driverName();
    adopted_ = true;
}

void Database::releaseHandle() {
    if (!adopted_) return;
    checkThread();
    closeDataSets();
    setEngine(nullptr);
    adopted_ = false;
    inTransaction_ = false;
}

void Database::open() {
    checkThread();
    if (connected()) return;
    const ConnectionParams params = connectionParams();
    setEngine(openEngine(params));
    driver_ = params.driver;
    try {
        if (afterConnect) afterConnect(*this);
    } catch (...) {
        close();
        throw;
    }
}

void Database::openWith(std::unique_ptr<Engine> engine, const QString& driver) {
    checkThread();
    if (!engine) throw Error(QStringLiteral("No connection to open database '%1' with").arg(alias_));
    close();
    driver_ = driver;
    adopted_ = false;
    setEngine(std::move(engine));
}

std::unique_ptr<Engine> Database::takeEngine() {
    checkThread();
    closeDataSets();
    if (adopted_) {
        releaseHandle();
        return nullptr;
    }
    if (inTransaction_) {
        inTransaction_ = false;
        try {
            engine_->rollback();
        } catch (const Error&) {
        }
    }
    std::unique_ptr<Engine> engine;
    {
        std::lock_guard lock(engineMutex_);
        engine = std::move(engine_);
    }
    return engine;
}

void Database::close() {
    closeDataSets();
    if (inTransaction_ && connected()) {
        try {
            engine_->rollback();
        } catch (...) {
        }
    }
    inTransaction_ = false;
    adopted_ = false;
    setEngine(nullptr);
}

void Database::closeDataSets() {
    const QList<DataSet*> sets = dataSets_;
    for (DataSet* ds : sets) ds->close();
}

void Database::startTransaction() {
    if (inTransaction_) throw Error(QStringLiteral("A transaction is already active"));
    engine().begin();
    inTransaction_ = true;
}

void Database::commit() {
    if (!inTransaction_) throw Error(QStringLiteral("No transaction is active"));
    engine().commit();
    inTransaction_ = false;
}

void Database::rollback() {
    if (!inTransaction_) throw Error(QStringLiteral("No transaction is active"));
    inTransaction_ = false;
    engine().rollback();
}

bool Database::cancel() {
    std::lock_guard lock(engineMutex_);
    return engine_ && engine_->cancel();
}

const Dialect& Database::dialect() const {
    return Dialect::forDriver(driver_);
}

Engine& Database::engine() {
    checkThread();
    if (!engine_) throw Error(QStringLiteral("Database '%1' is not connected").arg(alias_));
    return *engine_;
}

Database* Database::find(const QString& alias) {
    return registryOfThread ? registryOfThread->value(key(alias), nullptr) : nullptr;
}

Database& Database::byName(const QString& alias) {
    Database* db = find(alias);
    if (!db) throw Error(QStringLiteral("Database alias '%1' not found").arg(alias));
    return *db;
}

void Database::attach(DataSet* dataSet) {
    if (!dataSets_.contains(dataSet)) dataSets_.append(dataSet);
}

void Database::detach(DataSet* dataSet) {
    dataSets_.removeAll(dataSet);
}

// ---------------------------------------------------------------------------------------------

TransactionGuard::TransactionGuard(Database& db) : db_(db) {
    if (!db_.inTransaction()) {
        db_.startTransaction();
        started_ = true;
    }
}

TransactionGuard::~TransactionGuard() {
    if (started_ && !done_ && db_.inTransaction()) {
        try {
            db_.rollback();
        } catch (...) {
        }
    }
}

void TransactionGuard::commit() {
    if (db_.inTransaction()) db_.commit();
    done_ = true;
}

}  // namespace platform
