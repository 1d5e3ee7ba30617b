#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace platform {

// What it takes to open a connection like another one, kept apart from any connection: a copyable
// value that a worker thread uses to open a connection of its own. The password lives in memory
// only; describe() leaves it out.
struct ConnectionParams {
    QString driver = QStringLiteral("QPSQL");  // Qt driver name: "QPSQL", "QOCI"
    QString hostName;
    int port = -1;
    QString databaseName;  // PostgreSQL: the database; Oracle: the TNS service name
    QString userName;
    QString password;
    QStringList options;  // driver options, "name=value" each (PostgreSQL: libpq keywords)
    QStringList params;   // the database component's parameter list, "NAME=VALUE" lines

    // The host's open connection (its password included) with the component's parameter list.
    static ConnectionParams fromConnection(const QSqlDatabase& connection, const QStringList& params);
    // A parameter list in the classic vocabulary: "SERVER NAME" (PostgreSQL: a libpq connection
    // string or a database name; Oracle: the TNS service name), "USER NAME", "PASSWORD", and
    // "HOST NAME", "PORT", "DATABASE NAME", "CONNECT OPTIONS" overriding parts of it.
    static ConnectionParams fromParams(const QString& driver, const QStringList& params);

    // Value of the first line NAME=... of params (name without regard to case); empty when absent.
    QString param(const QString& name) const;
    bool hasParam(const QString& name) const;
    // Replaces (or appends) the line NAME=value.
    void setParam(const QString& name, const QString& value);

    // Where the connection goes, without the password (for logs and error texts).
    QString describe() const;

    bool operator==(const ConnectionParams&) const = default;
};

// Splits a libpq connection string ("host=... port=... dbname='a b'") into its keywords and values.
QList<QPair<QString, QString>> parseConnectionString(const QString& text);

}  // namespace platform
