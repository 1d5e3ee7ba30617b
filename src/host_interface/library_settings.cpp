#include "host_interface/library_settings.h"

#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>

QString LibrarySettings::configFile() {
    const QString fromEnv = qEnvironmentVariable("KAVRO_CONFIG");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavro/conferencia_fisica.ini");
}

QString LibrarySettings::value(const QString& key, const QString& defaultValue) {
    QString envName = QStringLiteral("KAVRO_") + key.toUpper();
    envName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray env = envName.toLatin1();
    if (qEnvironmentVariableIsSet(env.constData())) return qEnvironmentVariable(env.constData());
    const QSettings file(configFile(), QSettings::IniFormat);
    return file.value(key, defaultValue).toString();
}

platform::print::PortMap LibrarySettings::portMap() {
    platform::print::PortMap map;
    QSettings file(configFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("ports"));
    const QStringList names = file.childKeys();
    for (const QString& name : names) map.insert(name, file.value(name).toString());
    file.endGroup();
    const QString prefix = QStringLiteral("KAVRO_PORTS_");
    const QStringList environment = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& variable : environment)
        if (variable.startsWith(prefix) && variable.size() > prefix.size())
            map.insert(variable.mid(prefix.size()), qEnvironmentVariable(variable.toLatin1().constData()));
    return map;
}

QString LibrarySettings::printEncoding() {
    return value(QStringLiteral("print_encoding"), QStringLiteral("windows-1252"));
}

QString LibrarySettings::cupsServer() {
    return value(QStringLiteral("cups_server"));
}
