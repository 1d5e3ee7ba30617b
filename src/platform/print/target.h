#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/print/print_error.h"

namespace platform::print {

// Where a port's bytes go.
struct Target {
    enum class Kind {
        File,       // a file or device: `path`, absolute or relative to the working folder
        Socket,     // raw TCP to a network printer: `host`, `port`
        CupsQueue,  // a raw job of the CUPS destination `queue`
    };
    Kind kind = Kind::File;
    QString path;
    // A File target that may be (or become) a regular file: the settings name it (a mapped port, or
    // a path inside the print-to-file folder). Any other path is written only when it is a device,
    // a FIFO or a socket: a port typed by the clerk never replaces a file.
    bool regularFile = false;
    QString host;
    quint16 port = 0;
    QString queue;

    static Target file(const QString& path);
    static Target socket(const QString& host, quint16 port);
    static Target cupsQueue(const QString& queue);

    // The target written as a port text: the path, "socket://HOST:PORT" (IPv6 hosts in
    // brackets) or "cups://QUEUE".
    QString text() const;

    friend bool operator==(const Target&, const Target&) = default;
};

// Port names mapped to target texts ("LPT1" -> "/dev/usb/lp0", "ZEBRA" -> "socket://10.0.0.9:9100").
// Names are compared without regard to letter case and without surrounding blanks.
class PortMap {
public:
    PortMap() = default;
    static PortMap fromMap(const QMap<QString, QString>& entries);
    // "NAME=TARGET" lines (split at the first '='; blanks around name and target dropped).
    // Empty lines and lines starting with '#' or ';' are skipped; a line without '=', with an
    // empty name or an empty target is left out and, when `rejected` is given, added to it.
    static PortMap fromLines(const QStringList& lines, QStringList* rejected = nullptr);

    // Adds or replaces the mapping of `name` (whatever the letter case it had before).
    void insert(const QString& name, const QString& target);
    // The target text mapped to `name`, if any.
    std::optional<QString> lookup(const QString& name) const;

    bool isEmpty() const { return entries_.isEmpty(); }
    qsizetype size() const { return entries_.size(); }

    // The folder in which a typed path may be a regular file (print to file); empty: none.
    void setFileFolder(const QString& folder) { fileFolder_ = folder; }
    const QString& fileFolder() const { return fileFolder_; }

private:
    QMap<QString, QString> entries_;  // upper-cased name -> target text
    QString fileFolder_;
};

// True for the names Windows reserves for devices: "LPT1".."LPT9", "COM1".."COM9", "PRN",
// "AUX", "CON", "NUL", in any letter case, with or without a trailing ':'.
bool isWindowsDeviceName(const QString& name);

// Turns a port name as typed into a target. Blanks around the name are ignored.
//  - a name mapped in `map` gives its target text, read by the rules below (a mapping is
//    followed once: its target is not looked up in the map again); a Windows device name
//    written with a trailing ':' ("LPT1:") finds the mapping of the name without it;
//  - "socket://HOST:PORT" is raw TCP (HOST a name, an IPv4 address or [IPv6]; PORT 1..65535,
//    9100 when left out);
//  - "cups://QUEUE" is a raw job of that CUPS destination;
//  - an absolute path is a file or device (a regular file only when the map gives it, or inside
//    the map's print-to-file folder: Target::regularFile);
//  - a Windows device name is an error: it never becomes a file of that name;
//  - any other "scheme://..." text is an error (it cannot be meant as a file name);
//  - anything else is a file path relative to the working folder, as written.
// Failures are PrintError with Stage::Resolve.
Target resolvePort(const QString& portName, const PortMap& map = {});

}  // namespace platform::print
