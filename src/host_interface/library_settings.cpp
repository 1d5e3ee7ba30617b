#include "host_interface/library_settings.h"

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
