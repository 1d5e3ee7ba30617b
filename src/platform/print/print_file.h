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

}  // namespace platform::print
