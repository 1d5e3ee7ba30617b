#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

// The printer bench: what stands for label printers and the print spooler in the tests.
//
//  - PrinterListener is a network label printer: a TCP listener on 127.0.0.1 that records the
//    bytes of every connection. It runs on a thread of its own, so it keeps receiving while the
//    test's thread blocks in a synchronous print call. Like a ZPL printer it answers a host
//    status query (~HS) with flags the test sets; such queries are not jobs.
//  - CupsScheduler is the spooler: a private cupsd in a folder under /tmp, reached only through
//    its Unix socket. Raw queues pointing at a listener (socket://127.0.0.1:PORT) deliver each
//    job's exact bytes there; QPrinter jobs arrive as PDF. The machine's own scheduler and
//    queues are never touched.
//
// Neither class skips anything: when something cannot be set up, ok() is false and error()
// says why, and the test fails with that text (see REQUIRE_BENCH).

class PrinterListener {
public:
    enum class Mode {
        Record,       // accept, record the bytes until the peer closes (the default)
        CloseAtOnce,  // accept and close at once without reading: a printer that hangs up
        Refuse,       // nothing listens on the port: connections are refused
    };

    // Starts listening on a free port of 127.0.0.1.
    PrinterListener();
    ~PrinterListener();
    PrinterListener(const PrinterListener&) = delete;
    PrinterListener& operator=(const PrinterListener&) = delete;

    bool ok() const;
    QString error() const;

    quint16 port() const;
    // "socket://127.0.0.1:PORT", the device URI of a raw queue or a port name that prints here.
    QString deviceUri() const;

    // Waits until at least `count` jobs are complete (their connection was closed by the peer).
    bool waitForJobs(int count, int timeoutMs);
    // One entry per connection closed by its peer, in the order they closed; status queries are
    // not jobs.
    QList<QByteArray> jobs() const;
    // Connections accepted since the start or the last clear(), recorded or not (status queries
    // included).
    int connectionCount() const;
    // Forgets the recorded jobs, the connection count and the status query count.
    void clear();

    // The printer's condition, as its host status tells it (Record mode only: the other modes
    // hang up or refuse, like a printer that cannot answer).
    struct HostStatus {
        bool paperOut = false;
        bool ribbonOut = false;
        bool headOpen = false;
        bool paused = false;
    };
    // A connection whose bytes are exactly "~HS" (CR LF after it or not) is a status query: it is
    // answered at once with the Zebra host status strings of `status` (paper out, pause, head up,
    // ribbon out flags; everything else plausible and fixed), and counted, not recorded as a job.
    void setStatus(const HostStatus& status);
    HostStatus status() const;
    // false: status queries get no answer, as from a printer that does not know ~HS or keeps
    // silent; the connection stays open until the peer gives up. true again answers.
    void setAnswersStatus(bool answers);
    // Status queries received since the start or the last clear(), answered or not.
    int statusQueryCount() const;

    // A printer on a bad line (Record mode only): connections are counted from the moment the plan
    // is set. Every `refuseEvery`-th is reset as soon as it is accepted, before a byte is read:
    // the sender's job fails as against a printer that refuses it. Of the others, every
    // `cutEvery`-th is reset once its first `cutAfterBytes` bytes have been read, the rest of the
    // job left unread: the printer hung up in the middle of the job. Of the ones neither refused
    // nor cut, every `resetAfterWholeEvery`-th is read to its end (the sender's close) and then
    // reset instead of closed, as printers do that drop the connection once they have the job: the
    // job is whole. 0 turns a fault off; the default plan is a sound printer. Status queries are not
    // cut, but a refused connection may have been one.
    //
    // A sender cannot tell bytes the printer's system took into its buffers from bytes the printer
    // read: both are acknowledged. Once a plan that refuses or cuts is set, the printer's receive
    // buffer is kept small (a few kilobytes), so that a job larger than that which is refused or cut
    // leaves bytes unacknowledged.
    struct FaultPlan {
        int refuseEvery = 0;
        int cutEvery = 0;
        int cutAfterBytes = 4;
        int resetAfterWholeEvery = 0;
    };
    void setFaultPlan(const FaultPlan& plan);

    // What one job connection delivered: the bytes read and whether they arrived whole (the peer
    // closed the connection after the last one) or the fault plan refused or cut it first.
    struct Delivery {
        QByteArray bytes;
        bool whole = false;
    };
    // Every job connection that ended, in the order they ended: the jobs() above (whole) and the
    // connections the fault plan refused (no bytes) or cut. Status queries are not jobs. Emptied
    // by clear().
    QList<Delivery> deliveries() const;

    // Refuse closes the listening socket; going back to another mode listens on the same port
    // again (false in that case only if the port was taken meanwhile, with error() set).
    bool setMode(Mode mode);
    Mode mode() const;
    bool setRefuse(bool refuse) { return setMode(refuse ? Mode::Refuse : Mode::Record); }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class CupsScheduler {
public:
    // Starts a private cupsd and waits until it answers (a fraction of a second here; gives up
    // after startTimeoutMs). `cupsdProgram` empty means the cupsd of the system.
    explicit CupsScheduler(const QString& cupsdProgram = {}, int startTimeoutMs = 10000);
    // Stops cupsd (and the jobs it runs), removes its folder, and undoes applyEnvironment().
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    bool ok() const;
    // Why the last operation (or the start) failed, with the tail of the scheduler's log.
    QString error() const;

    // The Unix socket to use as CUPS_SERVER.
    QString serverPath() const;
    // The scheduler's folder under /tmp (configuration, spool, logs).
    QString folder() const;
    qint64 processId() const;
    // The milliseconds the start took, until the scheduler answered.
    qint64 startMilliseconds() const;

    // A raw queue (no driver, no filters): the job's bytes go to the device unchanged.
    // Queue names are letters, digits and '_'.
    bool addRawQueue(const QString& name, const QString& deviceUri);
    // Makes the queue the scheduler's default destination.
    bool setDefault(const QString& name);

    // Points this process at the scheduler: sets CUPS_SERVER, clears LPDEST and PRINTER (they
    // would override the default destination) and calls cupsSetServer() for the calling thread.
    // libcups keeps its server per thread: threads that have already used libcups keep theirs,
    // threads that use it for the first time afterwards read CUPS_SERVER. Call it before the
    // first QPrinter is created. Undone by the destructor.
    void applyEnvironment();
    // The environment for child processes (lp, lpstat, the host program) using this scheduler.
    QProcessEnvironment environment() const;

    // Runs a CUPS command-line tool (lp, lpstat, lpadmin, cancel, ...) against this scheduler;
    // true when it exits with code 0. Its standard output and error go to *output.
    bool runClient(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                   int timeoutMs = 10000);

    // Jobs not yet completed, cancelled or aborted (all queues); -1 when the scheduler does not answer.
    int activeJobCount();

    // The scheduler's error log (LogLevel debug).
    QString log() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// QVERIFY-style guard: fails the test with the bench's own error text.
#define REQUIRE_BENCH(bench)                                                                       \
    do {                                                                                           \
        if (!(bench).ok()) QFAIL(qPrintable(QStringLiteral("printer bench: ") + (bench).error())); \
    } while (0)
