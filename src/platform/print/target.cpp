#include "platform/print/target.h"

#include <QDir>
#include <QRegularExpression>

#include <arpa/inet.h>

#include "platform/print/print_error.h"

namespace platform::print {

namespace {

constexpr quint16 kDefaultRawPort = 9100;

[[noreturn]] void refuse(const QString& portName, const QString& why) {
    throw PrintError(Stage::Resolve, portName, 0, why);
}

bool isIpv6Address(const QString& text) {
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.toLatin1().constData(), &address) == 1;
}

Target parseSocket(const QString& portName, const QString& rest) {
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9._-]*[A-Za-z0-9])?$"));
    QString host;
    QString portText;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype end = rest.indexOf(QLatin1Char(']'));
        if (end < 0) refuse(portName, QStringLiteral("unterminated IPv6 address"));
        host = rest.mid(1, end - 1);
        const QString after = rest.mid(end + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                refuse(portName, QStringLiteral("unexpected text after the host"));
            hasPort = true;
            portText = after.mid(1);
        }
        if (!isIpv6Address(host)) refuse(portName, QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        host = colon < 0 ? rest : rest.left(colon);
        if (colon >= 0) {
            hasPort = true;
            portText = rest.mid(colon + 1);
        }
        if (host.isEmpty()) refuse(portName, QStringLiteral("no host"));
        if (!hostName.match(host).hasMatch())
            refuse(portName, QStringLiteral("\"%1\" is not a host name or address").arg(host));
    }
    quint16 port = kDefaultRawPort;
    if (hasPort) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const uint value = portText.toUInt();
        if (!digits.match(portText).hasMatch() || value < 1 || value > 65535)
            refuse(portName, QStringLiteral("\"%1\" is not a TCP port (1 to 65535)").arg(portText));
        port = quint16(value);
    }
    return Target::socket(host, port);
}

Target parseCupsQueue(const QString& portName, const QString& queue) {
    // CUPS destination names: printable characters except blanks, '/', '\\', '?', '#' and quotes.
    static const QRegularExpression valid(QStringLiteral("^[^\\s/\\\\?#'\"]+$"));
    if (queue.isEmpty()) refuse(portName, QStringLiteral("no queue name"));
    if (queue.toUtf8().size() > 127 || !valid.match(queue).hasMatch())
        refuse(portName, QStringLiteral("\"%1\" is not a CUPS queue name").arg(queue));
    for (const QChar c : queue) {
        if (!c.isPrint()) refuse(portName, QStringLiteral("\"%1\" is not a CUPS queue name").arg(queue));
    }
    return Target::cupsQueue(queue);
}

Target parseTarget(const QString& portName, const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://(.*)$"));
    if (text.isEmpty()) refuse(portName, QStringLiteral("empty port name"));
    if (const QRegularExpressionMatch m = scheme.match(text); m.hasMatch()) {
        const QString name = m.captured(1).toLower();
        if (name == QLatin1String("socket")) return parseSocket(portName, m.captured(2));
        if (name == QLatin1String("cups")) return parseCupsQueue(portName, m.captured(2));
        refuse(portName, QStringLiteral("\"%1://\" targets are not supported (use socket:// or cups://)")
                             .arg(m.captured(1)));
    }
    if (QDir::isAbsolutePath(text)) return Target::file(text);
    if (isWindowsDeviceName(text))
        refuse(portName, QStringLiteral("\"%1\" is a Windows device name without a mapping").arg(text));
    return Target::file(text);
}

}  // namespace

Target Target::file(const QString& path) {
    Target t;
    t.kind = Kind::File;
    t.path = path;
    return t;
}

Target Target::socket(const QString& host, quint16 port) {
    Target t;
    t.kind = Kind::Socket;
    t.host = host;
    t.port = port;
    return t;
}

Target Target::cupsQueue(const QString& queue) {
    Target t;
    t.kind = Kind::CupsQueue;
    t.queue = queue;
    return t;
}

QString Target::text() const {
    switch (kind) {
        case Kind::File:
            return path;
        case Kind::Socket:
            return host.contains(QLatin1Char(':')) ? QStringLiteral("socket://[%1]:%2").arg(host).arg(port)
                                                   : QStringLiteral("socket://%1:%2").arg(host).arg(port);
        case Kind::CupsQueue:
            return QStringLiteral("cups://") + queue;
    }
    return path;
}

PortMap PortMap::fromMap(const QMap<QString, QString>& entries) {
    PortMap map;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) map.insert(it.key(), it.value());
    return map;
}

PortMap PortMap::fromLines(const QStringList& lines, QStringList* rejected) {
    PortMap map;
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? QString() : trimmed.left(equals).trimmed();
        const QString target = equals < 0 ? QString() : trimmed.mid(equals + 1).trimmed();
        if (name.isEmpty() || target.isEmpty()) {
            if (rejected) rejected->append(line);
            continue;
        }
        map.insert(name, target);
    }
    return map;
}

void PortMap::insert(const QString& name, const QString& target) {
    entries_.insert(name.trimmed().toUpper(), target.trimmed());
}

std::optional<QString> PortMap::lookup(const QString& name) const {
    const auto it = entries_.constFind(name.trimmed().toUpper());
    if (it == entries_.cend()) return std::nullopt;
    return *it;
}

bool isWindowsDeviceName(const QString& name) {
    static const QRegularExpression device(QStringLiteral("^(LPT[1-9]|COM[1-9]|PRN|AUX|CON|NUL):?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name.trimmed()).hasMatch();
}

namespace {

// A target the settings give: a path there may be a regular file.
Target fromSettings(const QString& portName, const QString& text) {
    Target t = parseTarget(portName, text);
    t.regularFile = t.kind == Target::Kind::File;
    return t;
}

// Whether `path` lies inside `folder` (both made absolute and clean; no "..", no link followed out:
// the file is opened without following links).
bool inside(const QString& path, const QString& folder) {
    if (folder.trimmed().isEmpty()) return false;
    const QString dir = QDir::cleanPath(QDir(folder.trimmed()).absolutePath());
    const QString file = QDir::cleanPath(QDir().absoluteFilePath(path));
    return file.startsWith(dir + QLatin1Char('/')) && file.size() > dir.size() + 1;
}

}  // namespace

Target resolvePort(const QString& portName, const PortMap& map) {
    const QString name = portName.trimmed();
    if (name.isEmpty()) refuse(portName, QStringLiteral("empty port name"));
    if (const std::optional<QString> mapped = map.lookup(name)) return fromSettings(portName, *mapped);
    if (name.endsWith(QLatin1Char(':')) && isWindowsDeviceName(name)) {
        if (const std::optional<QString> mapped = map.lookup(name.chopped(1)))
            return fromSettings(portName, *mapped);
    }
    Target t = parseTarget(portName, name);
    if (t.kind == Target::Kind::File && inside(t.path, map.fileFolder())) {
        t.path = QDir::cleanPath(QDir().absoluteFilePath(t.path));
        t.regularFile = true;
    }
    return t;
}

}  // namespace platform::print
