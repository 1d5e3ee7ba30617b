#include "platform/print/spooler.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/print/print_error.h"
#include "platform/print/spooler_p.h"

namespace platform::print {

namespace {

// The process-wide state of the spooler.
struct SpoolerState {
    QMutex mutex;
    QByteArray server;        // the configured scheduler; empty: CUPS_SERVER or libcups' default
    bool hasCurrent = false;  // false until the default destination was read (or a printer chosen)
    QString current;
};

SpoolerState& state() {
    static SpoolerState s;
    return s;
}

[[noreturn]] void failCups(Stage stage, const QString& target,
                           ipp_status_t fallback = IPP_STATUS_ERROR_INTERNAL) {
    throw PrintError(stage, target, detail::cupsCode(fallback), detail::cupsText());
}

// Reads the default destination; false when the scheduler could not answer.
bool readDefaultDestination(QString* name) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (dest) {
        *name = QString::fromUtf8(dest->name);
        cupsFreeDests(1, dest);
        return true;
    }
    name->clear();
    // No default destination is an answer too; an unreachable scheduler is not.
    const ipp_status_t status = cupsLastError();
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND;
}

// The whole file; *error is errno of the failed open or read, 0 on success.
QByteArray readWholeFile(const QString& path, int* error) {
    *error = 0;
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return {};
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            *error = errno;
            break;
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

namespace detail {

void useConfiguredServer() {
    QByteArray wanted;
    {
        SpoolerState& s = state();
        QMutexLocker lock(&s.mutex);
        wanted = s.server;
    }
    if (wanted.isEmpty()) wanted = qgetenv("CUPS_SERVER");
    // What this thread's libcups was last pointed at by us; cupsSetServer() also drops the
    // thread's cached connection, so it is called only when the server changes.
    thread_local QByteArray applied;
    thread_local bool everApplied = false;
    if (wanted.isEmpty()) {
        if (everApplied && !applied.isEmpty()) {
            cupsSetServer(nullptr);  // back to libcups' own default
            applied.clear();
        }
        return;
    }
    if (!everApplied || applied != wanted) {
        cupsSetServer(wanted.constData());
        applied = wanted;
        everApplied = true;
    }
}

int cupsCode(ipp_status_t fallback) {
    const ipp_status_t status = cupsLastError();
    return int(status <= IPP_STATUS_OK_EVENTS_COMPLETE ? fallback : status);
}

QString cupsText() {
    const char* text = cupsLastErrorString();
    return text && *text ? QString::fromUtf8(text) : QString::fromUtf8(ippErrorString(cupsLastError()));
}

Destination::Destination(const QString& printer) {
    useConfiguredServer();
    name_ = printer.isEmpty() ? Spooler::currentPrinter() : printer;
    if (name_.isEmpty())
        throw PrintError(Stage::OpenPrinter, name_, int(IPP_STATUS_ERROR_NOT_FOUND),
                         QStringLiteral("there is no current printer (no default destination)"));
    const qsizetype slash = name_.indexOf(QLatin1Char('/'));
    const QByteArray base = (slash < 0 ? name_ : name_.left(slash)).toUtf8();
    const QByteArray instance = slash < 0 ? QByteArray() : name_.mid(slash + 1).toUtf8();
    dest_ = cupsGetNamedDest(CUPS_HTTP_DEFAULT, base.constData(),
                             instance.isEmpty() ? nullptr : instance.constData());
    if (!dest_) failCups(Stage::OpenPrinter, name_, IPP_STATUS_ERROR_NOT_FOUND);
    info_ = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
    if (!info_) {
        const PrintError error(Stage::OpenPrinter, name_, cupsCode(), cupsText());
        cupsFreeDests(1, dest_);
        dest_ = nullptr;
        throw error;
    }
}

Destination::~Destination() {
    if (info_) cupsFreeDestInfo(info_);
    if (dest_) cupsFreeDests(1, dest_);
}

int Destination::submit(const QString& title, const char* format,
                        const std::function<QByteArray()>& content) {
    const QByteArray jobTitle = title.toUtf8();
    int jobId = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest_, info_, &jobId, jobTitle.constData(), 0, nullptr) !=
        IPP_STATUS_OK)
        failCups(Stage::AddJob, name_);

    // From here on a failure cancels the job, keeping the first error's code and text.
    const auto cancelAndThrow = [this, jobId](const PrintError& error) {
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, jobId);
        throw error;
    };
    QByteArray bytes;
    try {
        bytes = content();
    } catch (const PrintError& error) {
        cancelAndThrow(error);
    }
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest_, info_, jobId, jobTitle.constData(), format, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE)
        cancelAndThrow(PrintError(Stage::Transfer, name_, cupsCode(), cupsText()));
    if (!bytes.isEmpty() && cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(),
                                                 size_t(bytes.size())) != HTTP_STATUS_CONTINUE) {
        const PrintError error(Stage::Transfer, name_, cupsCode(), cupsText());
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_);  // ends the request on the connection
        cancelAndThrow(error);
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_) != IPP_STATUS_OK)
        cancelAndThrow(PrintError(Stage::Schedule, name_, cupsCode(), cupsText()));
    return jobId;
}

}  // namespace detail

void Spooler::setServer(const QString& server) {
    SpoolerState& s = state();
    QMutexLocker lock(&s.mutex);
    s.server = server.trimmed().toUtf8();
}

QString Spooler::server() {
    SpoolerState& s = state();
    QMutexLocker lock(&s.mutex);
    return QString::fromUtf8(s.server);
}

QStringList Spooler::printers() {
    detail::useConfiguredServer();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    for (int i = 0; i < count; ++i) {
        if (!dests[i].instance) names.append(QString::fromUtf8(dests[i].name));
    }
    cupsFreeDests(count, dests);
    if (count == 0) {
        const ipp_status_t status = cupsLastError();
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND)
            failCups(Stage::OpenPrinter, QString::fromUtf8(cupsServer()));
    }
    return names;
}

QString Spooler::currentPrinter() {
    SpoolerState& s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.hasCurrent) return s.current;
    }
    detail::useConfiguredServer();
    QString name;
    const bool answered = readDefaultDestination(&name);
    QMutexLocker lock(&s.mutex);
    if (s.hasCurrent) return s.current;  // chosen meanwhile by another thread
    if (answered) {
        s.current = name;
        s.hasCurrent = true;
    }
    return name;
}

void Spooler::setCurrentPrinter(const QString& name) {
    SpoolerState& s = state();
    QMutexLocker lock(&s.mutex);
    s.current = name;
    s.hasCurrent = true;
}

bool Spooler::selectPrinterContaining(const QString& part) {
    const QString wanted = part.toUpper();
    for (const QString& name : printers()) {
        if (name.toUpper().contains(wanted)) {
            setCurrentPrinter(name);
            return true;
        }
    }
    return false;
}

void Spooler::resetCurrentPrinter() {
    SpoolerState& s = state();
    QMutexLocker lock(&s.mutex);
    s.current.clear();
    s.hasCurrent = false;
}

int Spooler::printRaw(const QString& printer, const QByteArray& bytes, const QString& title) {
    detail::Destination destination(printer);
    return destination.submit(title, CUPS_FORMAT_RAW, [&bytes] { return bytes; });
}

int Spooler::submitFile(const QString& path, const QString& printer, const QString& title) {
    detail::Destination destination(printer);
    const QString jobTitle = title.isEmpty() ? QFileInfo(path).fileName() : title;
    return destination.submit(jobTitle, CUPS_FORMAT_RAW, [&path, &destination] {
        int error = 0;
        QByteArray bytes = readWholeFile(path, &error);
        if (error != 0)
            throw PrintError(Stage::Transfer, destination.name(), error,
                             QStringLiteral("%1: %2").arg(path, qt_error_string(error)));
        return bytes;
    });
}

}  // namespace platform::print
