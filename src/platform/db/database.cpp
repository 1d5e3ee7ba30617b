#include "platform/db/database.h"

#include <QAtomicInteger>
#include <QHash>
#include <QSqlError>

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

QString quoteOption(const QString& value);

}  // namespace

// Single-quoted values take \' and \\ escapes.
QList<QPair<QString, QString>> parseConnectionString(const QString& text) {
    QList<QPair<QString, QString>> out;
    int i = 0;
    const int n = text.size();
    auto skipSpace = [&] {
        while (i < n && text.at(i).isSpace()) ++i;
    };
    while (true) {
        skipSpace();
        if (i >= n) break;
        const int start = i;
        while (i < n && text.at(i) != QLatin1Char('=') && !text.at(i).isSpace()) ++i;
        const QString name = text.mid(start, i - start);
        skipSpace();
        if (i >= n || text.at(i) != QLatin1Char('='))
            throw Error(QStringLiteral("Invalid connection string: missing \"=\" after \"%1\"").arg(name));
        ++i;
        skipSpace();
        QString value;
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('\\') && i < n) {
                    value += text.at(i++);
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                } else {
                    value += c;
                }
            }
            if (!closed) throw Error(QStringLiteral("Invalid connection string: unterminated quoted value"));
        } else {
            while (i < n && !text.at(i).isSpace()) {
                const QChar c = text.at(i++);
                if (c == QLatin1Char('\\') && i < n)
                    value += text.at(i++);
                else
                    value += c;
            }
        }
        out.append({name, value});
    }
    return out;
}

namespace {

QString quoteOption(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

}  // namespace

Database::Database(QObject* parent) : QObject(parent) {}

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
    auto* registry = static_cast<Registry*>(registry_);
    const auto it = registry->find(key(alias_));
    if (it != registry->end() && it.value() == this) registry->erase(it);
    if (registry->isEmpty() && registry == registryOfThread) {
        delete registryOfThread;
        registryOfThread = nullptr;
    }
    registry_ = nullptr;
}

void Database::setDatabaseName(const QString& alias) {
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
    for (const QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}

bool Database::hasParam(const QString& name) const {
    for (const QString& line : params_) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void Database::adopt(const QSqlDatabase& host) {
    if (!host.isValid() || !host.isOpen())
        throw Error(QStringLiteral("The database handle is not an open connection"));
    close();
    engine_ = createEngine(host);
    connection_ = host;
    driver_ = host.driverName();
    adopted_ = true;
}

void Database::releaseHandle() {
    if (!adopted_) return;
    closeDataSets();
    engine_.reset();
    connection_ = QSqlDatabase();
    adopted_ = false;
    inTransaction_ = false;
}

void Database::open() {
    if (connected()) return;
    static QAtomicInteger<quint64> counter;
    ownConnectionName_ = QStringLiteral("platform_db_%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver_, ownConnectionName_);
        if (!db.isValid()) {
            QSqlDatabase::removeDatabase(ownConnectionName_);
            ownConnectionName_.clear();
            throw Error(QStringLiteral("Database driver '%1' is not available").arg(driver_));
        }
        QStringList options;
        const QString server = param(QStringLiteral("SERVER NAME"));
        if (dialect().kind() == DialectKind::PostgreSQL) {
            if (server.contains(QLatin1Char('='))) {
                for (const auto& [name, value] : parseConnectionString(server)) {
                    if (name == QLatin1String("host") || name == QLatin1String("hostaddr")) {
                        if (name == QLatin1String("host"))
                            db.setHostName(value);
                        else
                            options << name + QLatin1Char('=') + quoteOption(value);
                    } else if (name == QLatin1String("port")) {
                        db.setPort(value.toInt());
                    } else if (name == QLatin1String("dbname")) {
                        db.setDatabaseName(value);
                    } else if (name == QLatin1String("user")) {
                        db.setUserName(value);
                    } else if (name == QLatin1String("password")) {
                        db.setPassword(value);
                    } else {
                        options << name + QLatin1Char('=') + quoteOption(value);
                    }
                }
            } else if (!server.isEmpty()) {
                db.setDatabaseName(server);
            }
        } else {
            db.setDatabaseName(server);
        }
        if (hasParam(QStringLiteral("DATABASE NAME")))
            db.setDatabaseName(param(QStringLiteral("DATABASE NAME")));
        if (hasParam(QStringLiteral("HOST NAME"))) db.setHostName(param(QStringLiteral("HOST NAME")));
        if (hasParam(QStringLiteral("PORT"))) db.setPort(param(QStringLiteral("PORT")).toInt());
        if (hasParam(QStringLiteral("USER NAME"))) db.setUserName(param(QStringLiteral("USER NAME")));
        if (hasParam(QStringLiteral("PASSWORD"))) db.setPassword(param(QStringLiteral("PASSWORD")));
        if (hasParam(QStringLiteral("CONNECT OPTIONS"))) options << param(QStringLiteral("CONNECT OPTIONS"));
        db.setConnectOptions(options.join(QLatin1Char(';')));
        if (!db.open()) {
            const QString text = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(ownConnectionName_);
            ownConnectionName_.clear();
            throw Error(text);
        }
        connection_ = db;
    }
    try {
        engine_ = createEngine(connection_);
        if (afterConnect) afterConnect(*this);
    } catch (...) {
        close();
        throw;
    }
}

void Database::close() {
    closeDataSets();
    if (inTransaction_ && engine_) {
        try {
            engine_->rollback();
        } catch (...) {
        }
    }
    inTransaction_ = false;
    engine_.reset();
    if (adopted_) {
        connection_ = QSqlDatabase();
        adopted_ = false;
        return;
    }
    if (!ownConnectionName_.isEmpty()) {
        connection_.close();
        connection_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(ownConnectionName_);
        ownConnectionName_.clear();
    }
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

const Dialect& Database::dialect() const {
    return Dialect::forDriver(driver_);
}

Engine& Database::engine() {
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
