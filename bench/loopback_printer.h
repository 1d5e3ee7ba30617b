#pragma once

// A label printer on the loopback interface for the benchmarks: it accepts connections on a free
// port of 127.0.0.1, reads each one until the peer closes it and counts it as a job. A connection
// that carries only "~HS" (a host status query) is answered at once as a ready Zebra printer answers
// and counted as a query, not a job. It runs on a thread of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <QThread>
#include <atomic>
#include <thread>

namespace bench {

class LoopbackPrinter {
public:
    LoopbackPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t size = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 128) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
            throw std::runtime_error("loopback printer: cannot listen");
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackPrinter() {
        stopping_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    LoopbackPrinter(const LoopbackPrinter&) = delete;
    LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

    QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(port_); }
    int jobs() const { return jobs_; }
    int statusQueries() const { return queries_; }
    qint64 bytes() const { return bytes_; }
    void clear() {
        jobs_ = 0;
        bytes_ = 0;
        queries_ = 0;
    }
    // Waits until `count` jobs have arrived; false after `timeoutMs`.
    bool waitForJobs(int count, int timeoutMs) const {
        for (int waited = 0; jobs_ < count; ++waited) {
            if (waited >= timeoutMs) return false;
            QThread::msleep(1);
        }
        return true;
    }

private:
    static bool isStatusQuery(const QByteArray& head) {
        return head == "~HS" || head == "~HS\r\n" || head == "~HS\n" || head == "~HS\r";
    }

    void serve() {
        // A ready printer's three host status strings: no paper out, no pause, no head up, no ribbon out.
        static const QByteArray ready =
            "\x02" "030,0,0,1245,000,0,0,0,000,0,0,0\x03\r\n"
            "\x02" "001,0,0,0,1,2,6,0,00000000,1,000\x03\r\n"
            "\x02" "1234,0\x03\r\n";
        char buffer[65536];
        while (!stopping_) {
            const int peer = ::accept(fd_, nullptr, nullptr);
            if (peer < 0) continue;
            QByteArray head;  // the first bytes, while they may still be a status query
            bool answered = false;
            qint64 received = 0;
            for (;;) {
                const ssize_t n = ::read(peer, buffer, sizeof buffer);
                if (n <= 0) break;
                received += n;
                if (head.size() < 8) {
                    head.append(buffer, int(std::min<ssize_t>(n, 8)));
                    if (!answered && isStatusQuery(head)) {
                        answered = ::write(peer, ready.constData(), size_t(ready.size())) == ready.size();
                    }
                }
            }
            ::close(peer);
            if (isStatusQuery(head)) {
                ++queries_;
            } else {
                bytes_ += received;
                ++jobs_;
            }
        }
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> jobs_{0};
    std::atomic<qint64> bytes_{0};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

}  // namespace bench
