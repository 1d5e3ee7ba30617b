#pragma once

#include <QByteArray>

#include <memory>

#include "platform/print/print_error.h"
#include "platform/print/target.h"

namespace platform::print {

namespace detail {
class Destination;
}

// Bounds of the waits of a PortWriter, in milliseconds.
struct PortTimeouts {
    // Opening: connecting to a socket, or waiting for a FIFO's reader to appear.
    int openMs = 5000;
    // Writing: the longest wait for the port to take more bytes (a stalled printer).
    int writeMs = 30000;
    // Closing a socket: after the last byte, how long to wait for the printer to acknowledge every
    // byte. A printer that has not by then did not take the job.
    int closeMs = 30000;
};

// Writes one job's bytes to a port target: open(), write() any number of times, close().
// Each step fails with its own stage (PrintError with Stage::Open, Write or Close; a socket's
// close() may also report Stage::Write, see below).
//
//  - File targets (Target::Kind::File): a device, FIFO or socket is opened for writing as it
//    stands. A regular file is written (truncated, created when missing, except under /dev/) only
//    when the target says the settings name it (Target::regularFile); otherwise a path that is a
//    regular file, a folder or nothing is refused with Stage::Open and left untouched. A FIFO is opened without blocking and
//    retried until a reader is there or openMs passed (then Stage::Open). A reader that goes
//    away gives Stage::Write (the process never receives SIGPIPE).
//  - Sockets: connect within openMs (refused, unreachable, timed out: Stage::Open); write every
//    byte. close() shuts the sending side down and waits up to closeMs until the printer has
//    acknowledged every byte: the data got through then, whether the printer afterwards closes,
//    resets (some do once they have the job) or keeps the connection open. A reset with bytes still
//    unacknowledged, or no acknowledgement within closeMs, means it did not: Stage::Write.
//  - CUPS queues: open() looks the destination up (no such queue, scheduler unreachable:
//    Stage::Open, with CUPS' code); write() collects the bytes; close() sends them as one raw job
//    named after the target (the job could not be created or sent: Stage::Write; the scheduler
//    did not accept the finished document: Stage::Close). Every target resolvePort() gives can
//    thus be printed the same way.
//
// Everything is synchronous (POSIX calls, libcups): no event loop is needed, and any thread may
// use its own PortWriter (an object is not meant to be shared by threads).
class PortWriter {
public:
    explicit PortWriter(PortTimeouts timeouts = {});
    // Closes an open port without reporting (use close() to learn about failures); bytes written
    // to a CUPS queue are dropped, as its job is sent by close() only.
    ~PortWriter();
    PortWriter(const PortWriter&) = delete;
    PortWriter& operator=(const PortWriter&) = delete;

    void open(const Target& target);
    // A failed write leaves the port open: close() (or the destructor) releases it.
    void write(const QByteArray& bytes);
    // Closes the port; after a failure the port is closed all the same.
    void close();

    bool isOpen() const { return fd_ >= 0 || destination_ != nullptr; }
    const Target& target() const { return target_; }

private:
    void openFile();
    void openSocket();
    void closeSocket();
    void closeQueue();
    [[noreturn]] void fail(Stage stage, int code, const QString& text);
    [[noreturn]] void failWithErrno(Stage stage);

    PortTimeouts timeouts_;
    Target target_;
    int fd_ = -1;
    std::unique_ptr<detail::Destination> destination_;  // an open CUPS queue
    QByteArray queued_;                                 // the bytes of its job
    qint64 sent_ = 0;                                   // bytes handed to an open socket or file
};

}  // namespace platform::print
