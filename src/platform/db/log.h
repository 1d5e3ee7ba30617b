#pragma once

#include <QLoggingCategory>
#include <QString>
#include <optional>

#include "platform/db/errors.h"

// The library's log for a plant's IT: a file that survives a host which throws its standard error
// away. Code of every floor writes through Qt's logging with the categories below (qCInfo,
// qCWarning, qCCritical); while the log is started, a Qt message handler writes each message of
// the library's categories at or above the log's level, and the warnings of everything else, as
// one line of the file, and hands every message the host saw before (all but the library's own
// information and debug lines) on to the handler that was installed before it: the host's own, or
// Qt's default. The file rotates at a size bound: NAME.log, NAME.log.1 ... NAME.log.(files-1),
// oldest last. Passwords never reach the file: see mask().
namespace platform::log {

Q_DECLARE_LOGGING_CATEGORY(db)      // "kavro.db": statements that failed, connections lost
Q_DECLARE_LOGGING_CATEGORY(ui)      // "kavro.ui": errors shown to the user
Q_DECLARE_LOGGING_CATEGORY(print)   // "kavro.print": printers' status answers
Q_DECLARE_LOGGING_CATEGORY(labels)  // "kavro.labels": label runs and the outcome of each label

struct Settings {
    QString dir;                  // the folder of the file; empty: defaultDir()
    QtMsgType level = QtInfoMsg;  // the least severe message written
    qint64 maxBytes = 1024 * 1024;
    int files = 5;  // the file and its rotated copies
};

// The user's state folder for the library: $XDG_STATE_HOME/kavro, or ~/.local/state/kavro.
QString defaultDir();
// "error", "warning", "info", "debug" (any case); nullopt for any other text.
std::optional<QtMsgType> levelFromName(const QString& name);

// Starts writing (again, with these settings, when already started) and chains the handler in
// front of the one installed now. The folder is made when missing; a file that cannot be opened
// is reported once through the previous handler and leaves the log off.
void start(const Settings& settings);
// Stops writing and gives the previous handler back, when the library's handler is still the
// installed one (a handler installed after it keeps calling it, and it then only passes messages on).
void stop();
// The file written now; empty while the log is off.
QString filePath();

// The text with every secret replaced by "***": password=VALUE (also quoted, and as a part of
// any key such as role_password), a password in a URL (scheme://user:VALUE@host) and an Oracle
// role's IDENTIFIED BY VALUE.
QString mask(const QString& text);

// An error as a log line says it: its SQLSTATE, when the database gave one, then its technical
// text (message, statement, context).
QString errorText(const Error& error);

}  // namespace platform::log
