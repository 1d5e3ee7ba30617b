#include "platform/print/port_writer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/sockios.h>
#endif
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/print/print_error.h"
#include "platform/print/spooler_p.h"
#include "platform/print/tcp_info.h"

namespace platform::print {

namespace {

using namespace std::chrono_literals;

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qBound<qint64>(0, deadline.remainingTime(), qint64(INT_MAX)));
}

QString errorText(int code) {
    return qt_error_string(code);
}

// The pending error of a socket (a reset, a refused connection), 0 when there is none.
int socketError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

// Bytes (and the closing FIN) sent on a TCP socket that the peer has not acknowledged yet;
// -1 when the system does not say.
int unacknowledgedBytes(int fd) {
#ifdef SIOCOUTQ
    int count = 0;
    if (::ioctl(fd, SIOCOUTQ, &count) == 0) return count;
#endif
    Q_UNUSED(fd);
    return -1;
}

// Whether the peer acknowledged at least `bytes` bytes of data on a TCP socket; the count survives a
// reset. std::nullopt when the system does not say.
std::optional<bool> acknowledged(int fd, qint64 bytes) {
    const std::optional<qint64> acked = tcpBytesAcknowledged(fd);
    if (!acked) return std::nullopt;
    return *acked >= bytes;
}

bool isFifo(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Keeps SIGPIPE away from the process while this thread writes to a FIFO or device whose reader
// went away: the write fails with EPIPE instead, and the signal it raised is taken back.
class SigpipeBlocker {
public:
    SigpipeBlocker() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        alreadyPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_) == 0;
    }
    ~SigpipeBlocker() {
        if (!blocked_) return;
        if (raised_ && !alreadyPending_) {
            const timespec zero{0, 0};
            while (::sigtimedwait(&pipe_, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlocker(const SigpipeBlocker&) = delete;
    SigpipeBlocker& operator=(const SigpipeBlocker&) = delete;
    void noteBrokenPipe() { raised_ = true; }

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool blocked_ = false;
    bool alreadyPending_ = false;
    bool raised_ = false;
};

}  // namespace

PortWriter::PortWriter(PortTimeouts timeouts) : timeouts_(timeouts) {}

PortWriter::~PortWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void PortWriter::fail(Stage stage, int code, const QString& text) {
    throw PrintError(stage, target_.text(), code, text);
}

void PortWriter::failWithErrno(Stage stage) {
    const int error = errno;
    fail(stage, error, errorText(error));
}

void PortWriter::open(const Target& target) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    destination_.reset();
    queued_.clear();
    sent_ = 0;
    target_ = target;
    switch (target.kind) {
        case Target::Kind::File:
            openFile();
            return;
        case Target::Kind::Socket:
            openSocket();
            return;
        case Target::Kind::CupsQueue:
            try {
                destination_ = std::make_unique<detail::Destination>(target.queue);
            } catch (const PrintError& error) {
                fail(Stage::Open, error.code(), error.systemText());
            }
            return;
    }
}

void PortWriter::openFile() {
    if (target_.path.isEmpty()) fail(Stage::Open, ENOENT, errorText(ENOENT));
    const QByteArray path = QFile::encodeName(target_.path);
    // Non-blocking, so that a FIFO without a reader fails at once (ENXIO) instead of hanging, and
    // a serial line does not wait for its carrier; writes wait in poll() with a bound. A path the
    // settings do not name is opened as it stands (never created or truncated) and kept only when
    // it is a device, a FIFO or a socket.
    int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (target_.regularFile) {
        flags |= O_TRUNC;
        // Devices must exist: a mistyped device path never becomes a regular file under /dev.
        if (!target_.path.startsWith(QLatin1String("/dev/"))) flags |= O_CREAT;
    }
    const QDeadlineTimer deadline(timeouts_.openMs);
    for (;;) {
        const int fd = ::open(path.constData(), flags, 0666);
        if (fd >= 0) {
            struct stat st {};
            if (!target_.regularFile && (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
                ::close(fd);
                fail(Stage::Open, EPERM,
                     QStringLiteral("the port is a file, not a printer device: a file is written only when the "
                                    "settings name it ([ports] or print_to_file_dir)"));
            }
            fd_ = fd;
            return;
        }
        const int error = errno;
        if (error == EINTR) continue;
        if (error == ENXIO && isFifo(path)) {
            if (!deadline.hasExpired()) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            fail(Stage::Open, error,
                 QStringLiteral("no process reads the FIFO (waited %1 ms)").arg(timeouts_.openMs));
        }
        if (error == ENOENT && !target_.regularFile)
            fail(Stage::Open, error,
                 QStringLiteral("no such printer device (a file is created only when the settings name it)"));
        fail(Stage::Open, error, errorText(error));
    }
}

namespace {

// The addresses of a printer's host, as the resolver gave them.
struct Endereco {
    int family = 0, socktype = 0, protocol = 0;
    sockaddr_storage addr{};
    socklen_t len = 0;
};

// A click prints its labels to one printer, each through a connection of its own: the printer's
// name is resolved once for a while, not once a label (a name server away from the plant answers
// in milliseconds). What fails to connect is resolved again by the next label.
class Enderecos {
public:
    static constexpr qint64 kValidadeMs = 30000;

    std::vector<Endereco> buscar(const QString& chave) {
        std::lock_guard lock(mutex_);
        const auto it = lidos_.find(chave);
        if (it == lidos_.end() || it->second.validade.hasExpired()) return {};
        return it->second.enderecos;
    }
    void guardar(const QString& chave, std::vector<Endereco> enderecos) {
        std::lock_guard lock(mutex_);
        lidos_[chave] = {std::move(enderecos), QDeadlineTimer(kValidadeMs)};
    }
    void esquecer(const QString& chave) {
        std::lock_guard lock(mutex_);
        lidos_.erase(chave);
    }

private:
    struct Lido {
        std::vector<Endereco> enderecos;
        QDeadlineTimer validade;
    };
    std::mutex mutex_;
    std::map<QString, Lido> lidos_;
};

Enderecos& enderecos() {
    static Enderecos* cache = new Enderecos;  // used by runs until the process ends
    return *cache;
}

}  // namespace

void PortWriter::openSocket() {
    const QString chave = target_.host + QLatin1Char(':') + QString::number(target_.port);
    std::vector<Endereco> lista = enderecos().buscar(chave);
    if (lista.empty()) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(target_.host.toUtf8().constData(),
                                     QByteArray::number(target_.port).constData(), &hints, &found);
        if (rc != 0) {
            if (rc == EAI_SYSTEM) failWithErrno(Stage::Open);
            fail(Stage::Open, rc, QString::fromLocal8Bit(::gai_strerror(rc)));
        }
        const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);
        for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
            Endereco e;
            e.family = a->ai_family;
            e.socktype = a->ai_socktype;
            e.protocol = a->ai_protocol;
            std::memcpy(&e.addr, a->ai_addr, a->ai_addrlen);
            e.len = a->ai_addrlen;
            lista.push_back(e);
        }
        enderecos().guardar(chave, lista);
    }
    struct Esquecer {
        const QString& chave;
        bool ligado = false;
        ~Esquecer() {
            if (!ligado) enderecos().esquecer(chave);
        }
    } esquecer{chave};

    const QDeadlineTimer deadline(timeouts_.openMs);
    int lastError = ETIMEDOUT;
    for (const Endereco& address : lista) {
        const int fd = ::socket(address.family, address.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.len) == 0) {
            fd_ = fd;
            esquecer.ligado = true;
            return;
        }
        if (errno != EINPROGRESS) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        int ready = 0;
        do {
            pollfd wanted{fd, POLLOUT, 0};
            ready = ::poll(&wanted, 1, remainingMs(deadline));
        } while (ready < 0 && errno == EINTR);
        const int error = ready > 0 ? socketError(fd) : (ready == 0 ? ETIMEDOUT : errno);
        if (error == 0) {
            fd_ = fd;
            esquecer.ligado = true;
            return;
        }
        ::close(fd);
        lastError = error;
        if (deadline.hasExpired()) break;
    }
    fail(Stage::Open, lastError, errorText(lastError));
}

void PortWriter::write(const QByteArray& bytes) {
    if (destination_) {
        queued_.append(bytes);
        return;
    }
    if (fd_ < 0) fail(Stage::Write, EBADF, QStringLiteral("the port is not open"));
    const bool socket = target_.kind == Target::Kind::Socket;
    // A socket is written with MSG_NOSIGNAL; only a FIFO or device can raise SIGPIPE.
    std::optional<SigpipeBlocker> blocker;
    if (!socket) blocker.emplace();
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    QDeadlineTimer stalled(timeouts_.writeMs);
    while (left > 0) {
        const ssize_t written =
            socket ? ::send(fd_, next, size_t(left), MSG_NOSIGNAL) : ::write(fd_, next, size_t(left));
        if (written > 0) {
            next += written;
            left -= written;
            sent_ += written;
            stalled.setRemainingTime(timeouts_.writeMs);
            continue;
        }
        const int error = written < 0 ? errno : EIO;
        if (error == EINTR) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            pollfd wanted{fd_, POLLOUT, 0};
            const int ready = ::poll(&wanted, 1, remainingMs(stalled));
            if (ready == 0)
                fail(Stage::Write, ETIMEDOUT,
                     QStringLiteral("the port took no data for %1 ms").arg(timeouts_.writeMs));
            if (ready < 0 && errno != EINTR) failWithErrno(Stage::Write);
            continue;  // ready, or an error that the next write reports
        }
        if (error == EPIPE && blocker) blocker->noteBrokenPipe();
        fail(Stage::Write, error, errorText(error));
    }
}

void PortWriter::close() {
    if (destination_) {
        closeQueue();
        return;
    }
    if (fd_ < 0) return;
    // A socket target's descriptor is the TCP connection openSocket() made.
    if (target_.kind == Target::Kind::Socket) {
        closeSocket();
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is released even when close() is interrupted.
    if (::close(fd) < 0 && errno != EINTR) failWithErrno(Stage::Close);
}

void PortWriter::closeQueue() {
    const std::unique_ptr<detail::Destination> destination = std::move(destination_);
    const QByteArray bytes = std::exchange(queued_, QByteArray());
    try {
        destination->submit(target_.text(), CUPS_FORMAT_RAW, [&bytes] { return bytes; });
    } catch (const PrintError& error) {
        // The job could not be created or its bytes sent: they did not get through.
        fail(error.stage() == Stage::Schedule ? Stage::Close : Stage::Write, error.code(),
             error.systemText());
    }
}

void PortWriter::closeSocket() {
    const int fd = fd_;
    fd_ = -1;
    const auto release = qScopeGuard([fd] { ::close(fd); });
    // A printer may end the connection with a reset once it has the job (some do when a job ends):
    // the job failed only when bytes of it were not acknowledged.
    const qint64 sent = sent_;
    const auto delivered = [fd, sent] { return acknowledged(fd, sent).value_or(false); };
    const auto notDelivered = [this](int error) {
        fail(Stage::Write, error,
             QStringLiteral("the printer did not take the data: %1").arg(errorText(error)));
    };

    if (::shutdown(fd, SHUT_WR) < 0) {
        const int error = errno;
        if (error == ENOTCONN || error == EPIPE || error == ECONNRESET) {
            if (delivered()) return;
            const int pending = socketError(fd);
            notDelivered(pending ? pending : error);
        }
        fail(Stage::Close, error, errorText(error));
    }

    // The job got through once the printer acknowledged every byte: whether it then closes, resets
    // or keeps the connection open, it has the job. Until then what it sends (status answers) is
    // read and dropped, and a reset means it did not take the job. Where the system does not count
    // acknowledged bytes, the printer's orderly close with nothing left unacknowledged says it.
    const QDeadlineTimer deadline(timeouts_.closeMs);
    char scratch[4096];
    bool peerClosed = false;
    // Acknowledgements wake no poll: they are looked for at growing intervals (a printer nearby
    // answers within microseconds, one far away within its round trip).
    auto pause = std::chrono::microseconds(10);
    for (;;) {
        const std::optional<bool> all = acknowledged(fd, sent);
        if (all && *all) return;
        if (const int error = socketError(fd)) {
            if (delivered()) return;
            notDelivered(error);
        }
        if (!all && peerClosed && unacknowledgedBytes(fd) <= 0) return;
        if (deadline.hasExpired()) notDelivered(ETIMEDOUT);
        pollfd wanted{fd, short(peerClosed ? 0 : POLLIN), 0};
        const int ready = ::poll(&wanted, 1, 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            failWithErrno(Stage::Close);
        }
        if (ready == 0 || peerClosed || !(wanted.revents & POLLIN)) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(2000));
            continue;
        }
        const ssize_t received = ::recv(fd, scratch, sizeof scratch, 0);
        if (received == 0) peerClosed = true;
        if (received >= 0 || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        const int error = errno;
        if (delivered()) return;
        notDelivered(error);
    }
}

}  // namespace platform::print
