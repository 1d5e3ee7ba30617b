#pragma once

#include <QByteArray>
#include <QString>

namespace platform::print {

// Reading a label's print file back before it is sent. A label run reads one for every label, so
// this goes straight to the system: an open, the reads and a close, with none of the checks of
// the file's kind and size that QFile makes first.
struct PrintFileRead {
    enum class Status {
        Read,      // the whole file is in `bytes`
        Missing,   // no file of that name
        NotAFile,  // the name is a folder
        Failed,    // it could not be opened or read: `bytes` holds what was read before
    };
    Status status = Status::Failed;
    QByteArray bytes;
};
PrintFileRead readPrintFile(const QString& path);

// The folder of this account's print files: `base` + "/" + `name` + "/", made with access for this
// account alone when missing. One that exists must be a folder (not a link) of this account that no
// other account may write into; a folder of this account open to others is closed to them. Raises
// platform::Error with the operator's reason otherwise.
QString privatePrintFolder(const QString& base, const QString& name);

// The folder print files go to: the user's runtime folder + "/KAVRO/" when the session has one
// (XDG_RUNTIME_DIR), else the temporary folder + "/KAVRO-" + the account's number + "/"; made and
// checked as privatePrintFolder() says.
QString userPrintFolder();

// Whether `name` can be part of a file name in a folder without leaving it: no folder separators
// ('/', '\\') and no control characters.
bool isPlainFileName(const QString& name);

// Creates the new file `path` for writing, only if no file or link of that name exists (it never
// follows a link, and never opens a file made by someone else meanwhile), readable and writable by
// this account alone. Returns the open descriptor, or -1 with errno set (EEXIST: the name is taken).
int createExclusive(const QString& path);

}  // namespace platform::print
