#include "host_interface/library_settings.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <optional>

#include "platform/db/log.h"

struct LibrarySettings::Snapshot::Values {
    QHash<QString, std::optional<QString>> keys;  // nullopt: the key is set nowhere
    std::optional<platform::print::PortMap> ports;
};

namespace {

thread_local LibrarySettings::Snapshot::Values* snapshot = nullptr;

// A key as the environment or the settings file sets it; nullopt when neither does.
std::optional<QString> readKey(const QString& key) {
    QString envName = QStringLiteral("KAVRO_") + key.toUpper();
    envName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QByteArray env = envName.toLatin1();
    if (qEnvironmentVariableIsSet(env.constData())) return qEnvironmentVariable(env.constData());
    const QSettings file(LibrarySettings::configFile(), QSettings::IniFormat);
    if (!file.contains(key)) return std::nullopt;
    return file.value(key).toString();
}

platform::print::PortMap readPortMap() {
    platform::print::PortMap map;
    QSettings file(LibrarySettings::configFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("ports"));
    const QStringList names = file.childKeys();
    for (const QString& name : names) map.insert(name, file.value(name).toString());
    file.endGroup();
    const QString prefix = QStringLiteral("KAVRO_PORTS_");
    const QStringList environment = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& variable : environment)
        if (variable.startsWith(prefix) && variable.size() > prefix.size())
            map.insert(variable.mid(prefix.size()), qEnvironmentVariable(variable.toLatin1().constData()));
    map.setFileFolder(LibrarySettings::value(QStringLiteral("print_to_file_dir")));
    return map;
}

}  // namespace

LibrarySettings::Snapshot::Snapshot() {
    if (!snapshot) {
        values_ = std::make_shared<Values>();
        snapshot = values_.get();
    }
}

LibrarySettings::Snapshot::Snapshot(std::shared_ptr<Values>& shared) {
    if (!snapshot) {
        if (!shared) shared = std::make_shared<Values>();
        values_ = shared;
        snapshot = values_.get();
    }
}

LibrarySettings::Snapshot::~Snapshot() {
    if (values_) snapshot = nullptr;
}

QString LibrarySettings::configFile() {
    const QString fromEnv = qEnvironmentVariable("KAVRO_CONFIG");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavro/conferencia_fisica.ini");
}

QString LibrarySettings::value(const QString& key, const QString& defaultValue) {
    if (!snapshot) return readKey(key).value_or(defaultValue);
    auto kept = snapshot->keys.constFind(key);
    if (kept == snapshot->keys.constEnd()) kept = snapshot->keys.insert(key, readKey(key));
    return kept->value_or(defaultValue);
}

platform::print::PortMap LibrarySettings::portMap() {
    if (!snapshot) return readPortMap();
    if (!snapshot->ports) snapshot->ports = readPortMap();
    return *snapshot->ports;
}

QString LibrarySettings::printEncoding() {
    return value(QStringLiteral("print_encoding"), QStringLiteral("windows-1252"));
}

QString LibrarySettings::cupsServer() {
    return value(QStringLiteral("cups_server"));
}

void LibrarySettings::startLog() {
    platform::log::Settings settings;
    settings.dir = value(QStringLiteral("log_dir"));
    const QString level = value(QStringLiteral("log_level"), QStringLiteral("info"));
    const std::optional<QtMsgType> known = platform::log::levelFromName(level);
    if (known) settings.level = *known;
    platform::log::start(settings);
    if (!known)
        qCWarning(platform::log::ui).noquote()
            << QStringLiteral("log_level \"%1\" is not one of error, warning, info, debug: info is used")
                   .arg(level);
}
