#include "platform/print/printer_status.h"

#include <QDeadlineTimer>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <memory>

namespace platform::print {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
// A host status answer is under 100 bytes; anything much longer is not one.
constexpr qsizetype kMaxAnswer = 4096;

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qBound<qint64>(0, deadline.remainingTime(), qint64(INT_MAX)));
}

// The strings between STX and ETX, in order.
QList<QByteArray> framedStrings(const QByteArray& answer) {
    QList<QByteArray> strings;
    qsizetype at = 0;
    while (true) {
        const qsizetype start = answer.indexOf(kStx, at);
        if (start < 0) break;
        const qsizetype end = answer.indexOf(kEtx, start + 1);
        if (end < 0) break;
        strings.append(answer.mid(start + 1, end - start - 1));
        at = end + 1;
    }
    return strings;
}

// A flag field: "0" or "1" (blanks around it allowed).
int flag(const QList<QByteArray>& fields, qsizetype index) {
    if (index >= fields.size()) return -1;
    const QByteArray value = fields[index].trimmed();
    if (value == "0") return 0;
    if (value == "1") return 1;
    return -1;
}

PrinterStatus unknown(const QString& why, const QByteArray& answer = {}) {
    PrinterStatus status;
    status.failure = why;
    status.answer = answer;
    return status;
}

class Socket {
public:
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    int fd = -1;
};

}  // namespace

QList<PrinterCondition> PrinterStatus::conditions() const {
    QList<PrinterCondition> list;
    if (!known) return list;
    if (paperOut) list.append(PrinterCondition::PaperOut);
    if (ribbonOut) list.append(PrinterCondition::RibbonOut);
    if (headOpen) list.append(PrinterCondition::HeadOpen);
    if (paused) list.append(PrinterCondition::Paused);
    return list;
}

QString conditionText(PrinterCondition condition) {
    switch (condition) {
        case PrinterCondition::PaperOut:
            return QStringLiteral("sem papel");
        case PrinterCondition::RibbonOut:
            return QStringLiteral("sem fita");
        case PrinterCondition::HeadOpen:
            return QStringLiteral("cabeça aberta");
        case PrinterCondition::Paused:
            return QStringLiteral("em pausa");
    }
    return {};
}

PrinterStatus parseHostStatus(const QByteArray& answer) {
    const QList<QByteArray> strings = framedStrings(answer);
    if (strings.size() < 2)
        return unknown(QStringLiteral("unreadable answer (fewer than two status strings)"), answer);
    const QList<QByteArray> first = strings[0].split(',');
    const QList<QByteArray> second = strings[1].split(',');
    const int paperOut = flag(first, 1);
    const int paused = flag(first, 2);
    const int headUp = flag(second, 2);
    const int ribbonOut = flag(second, 3);
    if (paperOut < 0 || paused < 0 || headUp < 0 || ribbonOut < 0)
        return unknown(QStringLiteral("unreadable answer (a flag is not 0 or 1)"), answer);
    PrinterStatus status;
    status.known = true;
    status.paperOut = paperOut == 1;
    status.paused = paused == 1;
    status.headOpen = headUp == 1;
    status.ribbonOut = ribbonOut == 1;
    status.answer = answer;
    return status;
}

PrinterStatus queryHostStatus(const QString& host, quint16 port, int timeoutMs) {
    const QDeadlineTimer deadline(qMax(0, timeoutMs));

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc =
        ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0)
        return unknown(
            QStringLiteral("cannot resolve %1: %2").arg(host, QString::fromLocal8Bit(::gai_strerror(rc))));
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, ::freeaddrinfo);

    // Connect, without blocking past the deadline.
    Socket socket;
    int lastError = ETIMEDOUT;
    for (const addrinfo* address = addresses.get(); address && socket.fd < 0; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
            socket.fd = fd;
            break;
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
        int error = ready == 0 ? ETIMEDOUT : (ready < 0 ? errno : 0);
        if (ready > 0) {
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) error = errno;
        }
        if (error == 0) {
            socket.fd = fd;
            break;
        }
        ::close(fd);
        lastError = error;
        if (deadline.hasExpired()) break;
    }
    if (socket.fd < 0) {
        if (lastError == ETIMEDOUT)
            return unknown(QStringLiteral("no connection within %1 ms").arg(timeoutMs));
        return unknown(QStringLiteral("cannot connect: %1").arg(qt_error_string(lastError)));
    }

    // The request: a few bytes, taken at once by any printer that is there.
    const QByteArray request("~HS\r\n");
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n =
            ::send(socket.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd wanted{socket.fd, POLLOUT, 0};
            if (::poll(&wanted, 1, remainingMs(deadline)) > 0) continue;
            if (deadline.hasExpired())
                return unknown(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
            continue;
        }
        return unknown(QStringLiteral("cannot send the status request: %1").arg(qt_error_string(errno)));
    }

    // The answer: until three strings have ended, the printer closes, or the time is up.
    QByteArray answer;
    char buffer[512];
    while (answer.count(kEtx) < 3 && answer.size() < kMaxAnswer) {
        pollfd wanted{socket.fd, POLLIN, 0};
        const int ready = ::poll(&wanted, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // time is up
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;  // closed or reset
        answer.append(buffer, n);
    }
    if (answer.isEmpty()) return unknown(QStringLiteral("no answer within %1 ms").arg(timeoutMs));
    return parseHostStatus(answer);
}

}  // namespace platform::print
