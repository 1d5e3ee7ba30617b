#include "platform/print/print_file.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace platform::print {

PrintFileRead readPrintFile(const QString& path) {
    using Status = PrintFileRead::Status;
    PrintFileRead result;
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.status = errno == ENOENT || errno == ENOTDIR ? Status::Missing : Status::Failed;
        return result;
    }
    result.status = Status::Read;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            result.bytes.append(buffer, n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        result.status = errno == EISDIR ? Status::NotAFile : Status::Failed;
        break;
    }
    if (::close(fd) != 0 && result.status == Status::Read && errno != EINTR) result.status = Status::Failed;
    return result;
}

}  // namespace platform::print
