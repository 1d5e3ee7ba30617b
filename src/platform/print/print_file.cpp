#include "platform/print/print_file.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/db/errors.h"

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

QString privatePrintFolder(const QString& base, const QString& name) {
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw Error(QStringLiteral("Não foi possível criar a pasta dos arquivos de impressão ") + folder +
                    QStringLiteral(": ") + qt_error_string(errno));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        throw Error(QStringLiteral("Não foi possível acessar a pasta dos arquivos de impressão ") + folder +
                    QStringLiteral(": ") + qt_error_string(errno));
    const QString recusa = QStringLiteral("A pasta dos arquivos de impressão ") + folder;
    if (S_ISLNK(st.st_mode))
        throw Error(recusa + QStringLiteral(" é um atalho (link) para outro lugar: por segurança, a etiqueta "
                                            "não é gravada nela. Apague-a para que seja criada de novo."));
    if (!S_ISDIR(st.st_mode))
        throw Error(recusa + QStringLiteral(" não é uma pasta. Apague-a para que seja criada de novo."));
    if (st.st_uid != ::geteuid())
        throw Error(recusa + QStringLiteral(" pertence a outro usuário desta estação: por segurança, a "
                                            "etiqueta não é gravada nela."));
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        throw Error(recusa + QStringLiteral(" pode ser alterada por outros usuários e não foi possível "
                                            "fechá-la: ") +
                    qt_error_string(errno));
    return folder + QLatin1Char('/');
}

QString userPrintFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QFile::decodeName(runtime)))
        return privatePrintFolder(QFile::decodeName(runtime), QStringLiteral("KAVRO"));
    return privatePrintFolder(QDir::tempPath(), QStringLiteral("KAVRO-") + QString::number(::geteuid()));
}

bool isPlainFileName(const QString& name) {
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

int createExclusive(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace platform::print
