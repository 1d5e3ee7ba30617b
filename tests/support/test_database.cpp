#include "test_database.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace {
QString env(const char* name) {
    return qEnvironmentVariable(name);
}
}  // namespace

QString TestDatabase::host() {
    return env("CF_PGHOST");
}
int TestDatabase::port() {
    return env("CF_PGPORT").toInt();
}
QString TestDatabase::user() {
    return env("CF_PGUSER").isEmpty() ? QStringLiteral("postgres") : env("CF_PGUSER");
}

TestDatabase::TestDatabase() {
    if (host().isEmpty() || port() == 0 || env("CF_TEMPLATE").isEmpty()) {
        error_ = QStringLiteral(
            "CF_PGHOST, CF_PGPORT and CF_TEMPLATE are not set: run the tests through scripts/test");
        return;
    }
    static QAtomicInteger<int> counter;
    name_ = QStringLiteral("cf_%1_%2_%3")
                .arg(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("t")
                                                                   : QCoreApplication::applicationName())
                .arg(QCoreApplication::applicationPid())
                .arg(++counter);
    name_.replace(QLatin1Char('-'), QLatin1Char('_'));
    QSqlDatabase a = admin();
    if (!a.isOpen()) {
        error_ = QStringLiteral("cannot reach the test cluster: ") + a.lastError().text();
        return;
    }
    QSqlQuery q(a);
    if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(name_, env("CF_TEMPLATE")))) {
        error_ = q.lastError().text();
        return;
    }
    ok_ = true;
}

TestDatabase::~TestDatabase() {
    for (const QString& c : connections_) {
        {
            QSqlDatabase db = QSqlDatabase::database(c, false);
            if (db.isValid()) db.close();
        }
        QSqlDatabase::removeDatabase(c);
    }
    if (ok_) {
        QSqlQuery q(admin());
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name_));
        for (const QString& role : roles_) q.exec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
    }
}

QString TestDatabase::createRole(const QString& suffix, const QString& options) {
    const QString role = name_ + QLatin1Char('_') + suffix;
    QSqlQuery q(admin());
    if (!q.exec(QStringLiteral("CREATE ROLE \"%1\" %2").arg(role, options)))
        throw std::runtime_error(q.lastError().text().toStdString());
    roles_ << role;
    return role;
}

QSqlDatabase TestDatabase::admin() {
    const QString name = QStringLiteral("cf_test_admin");
    if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(host());
    db.setPort(port());
    db.setUserName(user());
    db.setDatabaseName(QStringLiteral("postgres"));
    db.open();
    return db;
}

QString TestDatabase::connectionString() const {
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4").arg(host()).arg(port()).arg(name_, user());
}

QSqlDatabase TestDatabase::open(const QString& connectionName, const QString& asUser) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(host());
    db.setPort(port());
    db.setUserName(asUser.isEmpty() ? user() : asUser);
    db.setDatabaseName(name_);
    if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
    connections_ << connectionName;
    return db;
}

void TestDatabase::exec(const QString& sql) {
    if (!connections_.contains(QStringLiteral("cf_fixture"))) open(QStringLiteral("cf_fixture"));
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("cf_fixture")));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QVariant TestDatabase::scalar(const QString& sql) {
    if (!connections_.contains(QStringLiteral("cf_fixture"))) open(QStringLiteral("cf_fixture"));
    QSqlQuery q(QSqlDatabase::database(QStringLiteral("cf_fixture")));
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    return q.next() ? q.value(0) : QVariant();
}
