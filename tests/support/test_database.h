#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// A fresh database for one test case, cloned from the template database that the test run
// built, on the run's private PostgreSQL cluster. The cluster is found through the environment
// (CF_PGHOST, CF_PGPORT, CF_PGUSER, CF_TEMPLATE) that scripts/test sets; without it the fixture
// fails the test, it never skips it.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool ok() const { return ok_; }
    QString error() const { return error_; }
    QString name() const { return name_; }

    // libpq connection string of the database (no password: the cluster trusts its socket).
    QString connectionString() const;
    // A new QPSQL connection under the given Qt connection name (removed by the destructor), as
    // the cluster's user or as `user`.
    QSqlDatabase open(const QString& connectionName, const QString& user = {});
    // A role of the cluster for this test case only: the database's name followed by "_" and
    // `suffix`, made with `options` (for example "LOGIN IN ROLE kavro_user"); dropped after the
    // database. Returns its name.
    QString createRole(const QString& suffix, const QString& options = {});

    // Runs statements on a connection of the fixture's own; raises std::runtime_error on failure.
    void exec(const QString& sql);
    QVariant scalar(const QString& sql);

    static QString host();
    static int port();
    static QString user();

private:
    QSqlDatabase admin();

    bool ok_ = false;
    QString error_;
    QString name_;
    QStringList connections_;
    QStringList roles_;
};

// QVERIFY-style guard for test functions.
#define REQUIRE_DB(db)                                                                       \
    do {                                                                                     \
        if (!(db).ok()) QFAIL(qPrintable(QStringLiteral("test database: ") + (db).error())); \
    } while (0)
