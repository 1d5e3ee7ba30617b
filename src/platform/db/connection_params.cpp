#include "platform/db/connection_params.h"

#include <QSqlDriver>

#include "platform/db/dialect.h"
#include "platform/db/errors.h"

namespace platform {

// Single-quoted values take \' and \\ escapes.
QList<QPair<QString, QString>> parseConnectionString(const QString& text) {
    QList<QPair<QString, QString>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && text.at(i).isSpace()) ++i;
    };
    while (true) {
        skipSpace();
        if (i >= n) break;
        const qsizetype start = i;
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

qsizetype lineOf(const QStringList& lines, const QString& name) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Qt's option text "a=1;b=2" as separate options.
QStringList splitOptions(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty()) out << part.trimmed();
    return out;
}

}  // namespace

ConnectionParams ConnectionParams::fromConnection(const QSqlDatabase& connection, const QStringList& params) {
    ConnectionParams p;
    p.driver = connection.driverName();
    p.hostName = connection.hostName();
    p.port = connection.port();
    p.databaseName = connection.databaseName();
    p.userName = connection.userName();
    p.password = connection.password();
    p.options = splitOptions(connection.connectOptions());
    p.params = params;
    return p;
}

ConnectionParams ConnectionParams::fromParams(const QString& driver, const QStringList& params) {
    ConnectionParams p;
    p.driver = driver;
    p.params = params;
    const QString server = p.param(QStringLiteral("SERVER NAME"));
    if (Dialect::forDriver(driver).kind() == DialectKind::PostgreSQL && server.contains(QLatin1Char('='))) {
        for (const auto& [name, value] : parseConnectionString(server)) {
            if (name == QLatin1String("host"))
                p.hostName = value;
            else if (name == QLatin1String("port"))
                p.port = value.toInt();
            else if (name == QLatin1String("dbname"))
                p.databaseName = value;
            else if (name == QLatin1String("user"))
                p.userName = value;
            else if (name == QLatin1String("password"))
                p.password = value;
            else
                p.options << name + QLatin1Char('=') + value;
        }
    } else {
        p.databaseName = server;
    }
    if (p.hasParam(QStringLiteral("DATABASE NAME")))
        p.databaseName = p.param(QStringLiteral("DATABASE NAME"));
    if (p.hasParam(QStringLiteral("HOST NAME"))) p.hostName = p.param(QStringLiteral("HOST NAME"));
    if (p.hasParam(QStringLiteral("PORT"))) p.port = p.param(QStringLiteral("PORT")).toInt();
    if (p.hasParam(QStringLiteral("USER NAME"))) p.userName = p.param(QStringLiteral("USER NAME"));
    if (p.hasParam(QStringLiteral("PASSWORD"))) p.password = p.param(QStringLiteral("PASSWORD"));
    if (p.hasParam(QStringLiteral("CONNECT OPTIONS")))
        p.options << splitOptions(p.param(QStringLiteral("CONNECT OPTIONS")));
    return p;
}

QString ConnectionParams::param(const QString& name) const {
    const qsizetype i = lineOf(params, name);
    return i < 0 ? QString() : params.at(i).mid(params.at(i).indexOf(QLatin1Char('=')) + 1);
}

bool ConnectionParams::hasParam(const QString& name) const {
    return lineOf(params, name) >= 0;
}

void ConnectionParams::setParam(const QString& name, const QString& value) {
    const qsizetype i = lineOf(params, name);
    if (i < 0)
        params << name + QLatin1Char('=') + value;
    else
        params[i] = name + QLatin1Char('=') + value;
}

QString ConnectionParams::describe() const {
    QStringList parts{driver};
    if (!hostName.isEmpty()) parts << QStringLiteral("host=") + hostName;
    if (port > 0) parts << QStringLiteral("port=") + QString::number(port);
    if (!databaseName.isEmpty()) parts << QStringLiteral("database=") + databaseName;
    if (!userName.isEmpty()) parts << QStringLiteral("user=") + userName;
    return parts.join(QLatin1Char(' '));
}

}  // namespace platform
