#include "printer_bench.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cups/cups.h>

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// ---------------------------------------------------------------------------------------------
// PrinterListener
// ---------------------------------------------------------------------------------------------

struct PrinterListener::Impl {
    QThread thread;
    QObject* context = nullptr;    // lives on `thread`; everything below marked (T) is used only there
    QTcpServer* server = nullptr;  // (T)
    quint16 port = 0;              // fixed once the first listen succeeded
    std::atomic<Mode> mode{Mode::Record};

    mutable std::mutex mutex;  // guards what follows
    std::condition_variable changed;
    QList<QByteArray> jobs;
    QList<Delivery> deliveries;
    FaultPlan plan;
    int planConnections = 0;  // counted since the plan was set
    int planAccepted = 0;     // of those, the ones not refused
    int planWhole = 0;        // of those, the ones not cut
    int connections = 0;
    int statusQueries = 0;
    HostStatus status;
    bool answersStatus = true;
    QString error;
    bool ok = false;

    template <typename F>
    void onThread(F&& f) {
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // (T) Listens on 127.0.0.1, on `port` when it is known, on a free port otherwise.
    bool listen() {
        if (server->isListening()) return true;
        if (!server->listen(QHostAddress::LocalHost, port)) {
            std::lock_guard lock(mutex);
            error = QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server->errorString());
            return false;
        }
        port = server->serverPort();
        applyReceiveBuffer();
        return true;
    }

    // (T) Ends a connection with a reset (SO_LINGER 0), whatever is still unread or unsent: the
    // peer sees the connection fail, never an orderly end of the job. Its handlers go first.
    static void reset(QTcpSocket* socket) {
        socket->disconnect();
        const qintptr descriptor = socket->socketDescriptor();
        if (descriptor >= 0) {
            const linger now{1, 0};
            ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        socket->abort();
        socket->deleteLater();
    }

    // (T) The receive buffer of the connections accepted from now on: small once a plan refuses or
    // cuts (a listening socket cannot go back to the system's own sizing).
    void applyReceiveBuffer() {
        if (!server || !server->isListening()) return;
        bool small = false;
        {
            std::lock_guard lock(mutex);
            small = plan.refuseEvery > 0 || plan.cutEvery > 0;
        }
        const int fd = int(server->socketDescriptor());
        if (small) {
            const int bytes = 2048;  // the system doubles it
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        }
    }

    // (T) A connection that the fault plan does not refuse is cut once it has `cutAfter` bytes
    // (0: never), unless what it carries so far is a status query.
    void receive(QTcpSocket* socket, const std::shared_ptr<QByteArray>& bytes, bool& query, int cutAfter) {
        bytes->append(socket->readAll());
        noticeStatusQuery(socket, *bytes, query);
        if (cutAfter <= 0 || query || bytes->size() < cutAfter) return;
        {
            std::lock_guard lock(mutex);
            deliveries.append({*bytes, false});
        }
        changed.notify_all();
        reset(socket);
    }

    // (T)
    void accept() {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            const bool record = mode.load() == Mode::Record;
            bool refuse = false;
            int cutAfter = 0;
            bool resetAtEnd = false;
            {
                std::lock_guard lock(mutex);
                ++connections;
                if (record) {
                    ++planConnections;
                    if (plan.refuseEvery > 0 && planConnections % plan.refuseEvery == 0) {
                        refuse = true;
                        deliveries.append(Delivery{});
                    } else if (plan.cutEvery > 0 && ++planAccepted % plan.cutEvery == 0) {
                        cutAfter = std::max(1, plan.cutAfterBytes);
                    } else if (plan.resetAfterWholeEvery > 0 && ++planWhole % plan.resetAfterWholeEvery == 0) {
                        resetAtEnd = true;
                    }
                }
            }
            changed.notify_all();
            if (!record) {
                socket->close();
                socket->deleteLater();
                continue;
            }
            if (refuse) {
                reset(socket);
                continue;
            }
            // Bytes beyond the cut stay in the system's buffer, unread.
            if (cutAfter > 0) socket->setReadBufferSize(cutAfter);
            auto bytes = std::make_shared<QByteArray>();
            auto query = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, bytes, query, cutAfter] {
                receive(socket, bytes, *query, cutAfter);
            });
            auto whole = [this, bytes, query] {
                noticeStatusQuery(nullptr, *bytes, *query);
                if (!*query) {
                    std::lock_guard lock(mutex);
                    jobs.append(*bytes);
                    deliveries.append({*bytes, true});
                }
                changed.notify_all();
            };
            if (resetAtEnd) {
                // The sender's close ends the job: read to it, then reset.
                QObject::connect(socket, &QTcpSocket::readChannelFinished, socket, [socket, bytes, whole] {
                    bytes->append(socket->readAll());
                    whole();
                    reset(socket);
                });
            }
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, bytes, whole] {
                bytes->append(socket->readAll());
                whole();
                socket->deleteLater();
            });
            receive(socket, bytes, *query, cutAfter);
        }
    }

    static bool isStatusQuery(const QByteArray& bytes) {
        return bytes == "~HS" || bytes == "~HS\r\n" || bytes == "~HS\n" || bytes == "~HS\r";
    }

    // (T) A connection whose bytes so far are a host status query is counted as one and, unless
    // the printer keeps silent, answered at once (`socket` null: the peer has closed). Should
    // more bytes follow, it was a job after all.
    void noticeStatusQuery(QTcpSocket* socket, const QByteArray& bytes, bool& query) {
        const bool now = isStatusQuery(bytes);
        if (now == query) return;
        query = now;
        QByteArray answer;
        {
            std::lock_guard lock(mutex);
            statusQueries = std::max(0, statusQueries + (now ? 1 : -1));
            if (now && answersStatus) answer = hostStatusAnswer(status);
        }
        changed.notify_all();
        if (socket && !answer.isEmpty()) socket->write(answer);
    }

    // What a Zebra printer answers to ~HS: three strings <STX>...<ETX><CR><LF>. String 1
    // "aaa,b,c,dddd,eee,f,g,h,iii,j,k,l": b paper out, c pause. String 2
    // "mmm,n,o,p,q,r,s,t,uuuuuuuu,v,www": o head up, p ribbon out. String 3 "xxxx,y".
    static QByteArray hostStatusAnswer(const HostStatus& s) {
        auto flag = [](bool on) { return on ? QByteArray("1") : QByteArray("0"); };
        return "\x02"
               "030," +
               flag(s.paperOut) + "," + flag(s.paused) + ",1245,000,0,0,0,000,0,0,0\x03\r\n" +
               "\x02"
               "001,0," +
               flag(s.headOpen) + "," + flag(s.ribbonOut) + ",1,2,6,0,00000000,1,000\x03\r\n" +
               "\x02"
               "1234,0\x03\r\n";
    }
};

PrinterListener::PrinterListener() : d(std::make_unique<Impl>()) {
    d->thread.setObjectName(QStringLiteral("PrinterListener"));
    d->context = new QObject;
    d->context->moveToThread(&d->thread);
    d->thread.start();
    d->onThread([this] {
        d->server = new QTcpServer(d->context);
        QObject::connect(d->server, &QTcpServer::newConnection, d->context, [this] { d->accept(); });
        const bool listening = d->listen();
        std::lock_guard lock(d->mutex);
        d->ok = listening;
    });
}

PrinterListener::~PrinterListener() {
    d->onThread([this] {
        // Sockets still open lose their handlers first: closing them must not record anything.
        for (QTcpSocket* socket : d->server->findChildren<QTcpSocket*>()) socket->disconnect();
        delete d->server;
        d->server = nullptr;
    });
    d->thread.quit();
    d->thread.wait();
    delete d->context;
}

bool PrinterListener::ok() const {
    std::lock_guard lock(d->mutex);
    return d->ok;
}

QString PrinterListener::error() const {
    std::lock_guard lock(d->mutex);
    return d->error;
}

quint16 PrinterListener::port() const {
    return d->port;
}

QString PrinterListener::deviceUri() const {
    return QStringLiteral("socket://127.0.0.1:%1").arg(d->port);
}

bool PrinterListener::waitForJobs(int count, int timeoutMs) {
    std::unique_lock lock(d->mutex);
    return d->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->jobs.size() >= count; });
}

QList<QByteArray> PrinterListener::jobs() const {
    std::lock_guard lock(d->mutex);
    return d->jobs;
}

int PrinterListener::connectionCount() const {
    std::lock_guard lock(d->mutex);
    return d->connections;
}

void PrinterListener::clear() {
    std::lock_guard lock(d->mutex);
    d->jobs.clear();
    d->deliveries.clear();
    d->connections = 0;
    d->statusQueries = 0;
}

void PrinterListener::setStatus(const HostStatus& status) {
    std::lock_guard lock(d->mutex);
    d->status = status;
}

PrinterListener::HostStatus PrinterListener::status() const {
    std::lock_guard lock(d->mutex);
    return d->status;
}

void PrinterListener::setAnswersStatus(bool answers) {
    std::lock_guard lock(d->mutex);
    d->answersStatus = answers;
}

int PrinterListener::statusQueryCount() const {
    std::lock_guard lock(d->mutex);
    return d->statusQueries;
}

void PrinterListener::setFaultPlan(const FaultPlan& plan) {
    {
        std::lock_guard lock(d->mutex);
        d->plan = plan;
        d->planConnections = 0;
        d->planAccepted = 0;
        d->planWhole = 0;
    }
    d->onThread([this] { d->applyReceiveBuffer(); });
}

QList<PrinterListener::Delivery> PrinterListener::deliveries() const {
    std::lock_guard lock(d->mutex);
    return d->deliveries;
}

bool PrinterListener::setMode(Mode mode) {
    bool listening = false;
    d->onThread([this, mode, &listening] {
        d->mode = mode;
        if (mode == Mode::Refuse) {
            d->server->close();
            listening = true;
        } else {
            listening = d->listen();
        }
    });
    return listening;
}

PrinterListener::Mode PrinterListener::mode() const {
    return d->mode.load();
}

// ---------------------------------------------------------------------------------------------
// CupsScheduler
// ---------------------------------------------------------------------------------------------

namespace {

QString tail(const QString& text, int lines) {
    QStringList all = text.split(QLatin1Char('\n'));
    while (!all.isEmpty() && all.constLast().isEmpty()) all.removeLast();
    if (all.size() > lines) all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(file.readAll());
}

bool writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.toUtf8()) >= 0 && file.flush();
}

// A connection to the scheduler of our own, leaving libcups' per-thread default alone.
struct HttpConnection {
    http_t* http = nullptr;
    explicit HttpConnection(const QString& socketPath, int timeoutMs) {
        http = httpConnect2(socketPath.toLocal8Bit().constData(), 0, nullptr, AF_UNSPEC,
                            HTTP_ENCRYPTION_NEVER, 1, timeoutMs, nullptr);
    }
    ~HttpConnection() {
        if (http) httpClose(http);
    }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;
};

// True when the scheduler answers an IPP request (any answer: there may be no default yet).
bool answers(const QString& socketPath) {
    HttpConnection connection(socketPath, 1000);
    if (!connection.http) return false;
    ipp_t* response = cupsDoRequest(connection.http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    if (!response) return false;
    ippDelete(response);
    return true;
}

// Where cupsd finds its backends; the socket backend comes with Debian's `cups` package.
QString serverBin() {
    for (const QString& dir : {QStringLiteral("/usr/lib/cups"), QStringLiteral("/usr/libexec/cups")}) {
        if (QFileInfo(dir + QStringLiteral("/backend/socket")).isExecutable()) return dir;
    }
    return {};
}

QString findTool(const QString& program) {
    if (program.contains(QLatin1Char('/'))) return program;
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        path =
            QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                     QStringLiteral("/sbin"), QStringLiteral("/bin")});
    }
    return path;
}

struct SavedVariable {
    QByteArray name;
    std::optional<QByteArray> value;
    explicit SavedVariable(const char* n) : name(n) {
        if (qEnvironmentVariableIsSet(n)) value = qgetenv(n);
    }
    void restore() const {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
};

}  // namespace

struct CupsScheduler::Impl {
    std::unique_ptr<QTemporaryDir> dir;
    QProcess cupsd;
    QString socketPath;
    QString error;
    bool ok = false;
    qint64 startMs = 0;
    std::vector<SavedVariable> savedEnvironment;  // filled by applyEnvironment()

    QString path(const QString& relative) const { return dir->path() + QLatin1Char('/') + relative; }

    QString failure(const QString& what) const {
        QString text = what;
        if (dir) {
            const QString out = tail(readText(path(QStringLiteral("cupsd.out"))), 20);
            const QString log = tail(readText(path(QStringLiteral("log/error_log"))), 30);
            if (!out.isEmpty()) text += QStringLiteral("\n--- cupsd output ---\n") + out;
            if (!log.isEmpty()) text += QStringLiteral("\n--- cupsd error_log (tail) ---\n") + log;
        }
        return text;
    }

    bool start(const QString& requestedProgram, int startTimeoutMs);
    void stop();
};

bool CupsScheduler::Impl::start(const QString& requestedProgram, int startTimeoutMs) {
    QElapsedTimer clock;
    clock.start();

    const QString program = requestedProgram.isEmpty() ? findTool(QStringLiteral("cupsd")) : requestedProgram;
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        error = requestedProgram.isEmpty()
                    ? QStringLiteral("cupsd not found (Debian package cups-daemon; scripts/deps installs it)")
                    : QStringLiteral("cannot run %1: no such program").arg(requestedProgram);
        return false;
    }
    const QString bin = serverBin();
    if (bin.isEmpty()) {
        error = QStringLiteral(
            "the CUPS socket backend is missing (backend/socket under /usr/lib/cups; Debian package cups)");
        return false;
    }

    // As root, cupsd refuses to run jobs as root: they run as `lp`, which must reach the spool.
    const bool root = ::geteuid() == 0;
    uid_t lpUid = 0;
    gid_t lpGid = 0;
    if (root) {
        const passwd* lp = ::getpwnam("lp");
        if (!lp) {
            error = QStringLiteral("running as root and there is no `lp` user for cupsd to run jobs as");
            return false;
        }
        lpUid = lp->pw_uid;
        lpGid = lp->pw_gid;
    }

    // Under /tmp: the repository's folder may be out of reach for `lp`.
    dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/cf-cups-XXXXXX"));
    if (!dir->isValid()) {
        error = QStringLiteral("cannot create a folder under /tmp: ") + dir->errorString();
        dir.reset();
        return false;
    }
    ::chmod(QFile::encodeName(dir->path()).constData(), root ? 0711 : 0700);
    // The socket sits in a folder only this user may enter: no one else can use the scheduler.
    const QStringList folders = {QStringLiteral("run"),       QStringLiteral("spool"),
                                 QStringLiteral("spool/tmp"), QStringLiteral("cache"),
                                 QStringLiteral("state"),     QStringLiteral("log")};
    for (const QString& folder : folders) {
        if (!QDir().mkpath(path(folder))) {
            error = QStringLiteral("cannot create ") + path(folder);
            return false;
        }
        const QByteArray name = QFile::encodeName(path(folder));
        if (folder == QLatin1String("run")) {
            ::chmod(name.constData(), 0700);
        } else if (root && ::chown(name.constData(), lpUid, lpGid) != 0) {
            error = QStringLiteral("cannot hand %1 to the lp user").arg(path(folder));
            return false;
        }
    }
    socketPath = path(QStringLiteral("run/cups.sock"));

    QString files;
    files += QStringLiteral("ServerRoot %1\n").arg(dir->path());
    files += QStringLiteral("ServerBin %1\n").arg(bin);
    files += QStringLiteral("RequestRoot %1\n").arg(path(QStringLiteral("spool")));
    files += QStringLiteral("TempDir %1\n").arg(path(QStringLiteral("spool/tmp")));
    files += QStringLiteral("CacheDir %1\n").arg(path(QStringLiteral("cache")));
    files += QStringLiteral("StateDir %1\n").arg(path(QStringLiteral("state")));
    files += QStringLiteral("ErrorLog %1\n").arg(path(QStringLiteral("log/error_log")));
    files += QStringLiteral("AccessLog %1\n").arg(path(QStringLiteral("log/access_log")));
    files += QStringLiteral("PageLog %1\n").arg(path(QStringLiteral("log/page_log")));
    files += QStringLiteral("FileDevice No\n");
    if (root) files += QStringLiteral("User lp\nGroup lp\nSystemGroup root\n");

    QString conf;
    conf += QStringLiteral("Listen %1\n").arg(socketPath);
    conf += QStringLiteral(
        "LogLevel debug\n"
        "MaxLogSize 0\n"
        "Browsing No\n"
        "BrowseLocalProtocols none\n"
        "DefaultShared No\n"
        "WebInterface No\n"
        "DefaultAuthType None\n"
        "<Policy default>\n"
        "  JobPrivateAccess all\n"
        "  JobPrivateValues none\n"
        "  SubscriptionPrivateAccess all\n"
        "  SubscriptionPrivateValues none\n"
        "  <Limit All>\n"
        "    Order allow,deny\n"
        "    Allow all\n"
        "  </Limit>\n"
        "</Policy>\n");

    const QString filesPath = path(QStringLiteral("cups-files.conf"));
    const QString confPath = path(QStringLiteral("cupsd.conf"));
    if (!writeText(filesPath, files) || !writeText(confPath, conf)) {
        error = QStringLiteral("cannot write the configuration in ") + dir->path();
        return false;
    }

    cupsd.setProgram(program);
    cupsd.setArguments(
        {QStringLiteral("-f"), QStringLiteral("-c"), confPath, QStringLiteral("-s"), filesPath});
    cupsd.setWorkingDirectory(dir->path());
    cupsd.setProcessChannelMode(QProcess::MergedChannels);
    cupsd.setStandardOutputFile(path(QStringLiteral("cupsd.out")));
    cupsd.setStandardInputFile(QProcess::nullDevice());
    // Should the test process die without running destructors, cupsd goes with it.
    cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    cupsd.start();
    if (!cupsd.waitForStarted(5000)) {
        error = failure(QStringLiteral("cannot start %1: %2").arg(program, cupsd.errorString()));
        return false;
    }

    QDeadlineTimer deadline(startTimeoutMs);
    while (true) {
        if (cupsd.state() == QProcess::NotRunning) {
            error = failure(
                QStringLiteral("%1 exited with code %2 before answering").arg(program).arg(cupsd.exitCode()));
            return false;
        }
        if (QFileInfo::exists(socketPath) && answers(socketPath)) break;
        if (deadline.hasExpired()) {
            error = failure(QStringLiteral("%1 did not answer on %2 within %3 ms")
                                .arg(program, socketPath)
                                .arg(startTimeoutMs));
            return false;
        }
        cupsd.waitForFinished(20);  // a short sleep that notices an early exit
    }
    startMs = clock.elapsed();
    return true;
}

void CupsScheduler::Impl::stop() {
    if (cupsd.state() != QProcess::NotRunning) {
        cupsd.terminate();  // cupsd stops its jobs' backends on SIGTERM
        if (!cupsd.waitForFinished(5000)) {
            cupsd.kill();
            cupsd.waitForFinished(2000);
        }
    }
}

CupsScheduler::CupsScheduler(const QString& cupsdProgram, int startTimeoutMs) : d(std::make_unique<Impl>()) {
    d->ok = d->start(cupsdProgram, startTimeoutMs);
    if (!d->ok) d->stop();
}

CupsScheduler::~CupsScheduler() {
    d->stop();
    if (!d->savedEnvironment.empty()) {
        for (const SavedVariable& variable : d->savedEnvironment) variable.restore();
        cupsSetServer(nullptr);  // back to CUPS_SERVER / client.conf, read again on next use
    }
    d->dir.reset();  // removes the folder
}

bool CupsScheduler::ok() const {
    return d->ok;
}
QString CupsScheduler::error() const {
    return d->error;
}
QString CupsScheduler::serverPath() const {
    return d->socketPath;
}
QString CupsScheduler::folder() const {
    return d->dir ? d->dir->path() : QString();
}
qint64 CupsScheduler::processId() const {
    return d->cupsd.processId();
}
qint64 CupsScheduler::startMilliseconds() const {
    return d->startMs;
}

QString CupsScheduler::log() const {
    return d->dir ? readText(d->path(QStringLiteral("log/error_log"))) : QString();
}

QProcessEnvironment CupsScheduler::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), d->socketPath);
    env.remove(QStringLiteral("LPDEST"));
    env.remove(QStringLiteral("PRINTER"));
    // The CUPS tools' answers are read by the bench: in their own (untranslated) words, whatever
    // language the tests run in.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

void CupsScheduler::applyEnvironment() {
    if (d->savedEnvironment.empty()) {
        for (const char* name : {"CUPS_SERVER", "LPDEST", "PRINTER"}) d->savedEnvironment.emplace_back(name);
    }
    qputenv("CUPS_SERVER", QFile::encodeName(d->socketPath));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    cupsSetServer(QFile::encodeName(d->socketPath).constData());
}

bool CupsScheduler::runClient(const QString& program, const QStringList& arguments, QByteArray* output,
                              int timeoutMs) {
    if (output) output->clear();
    if (!d->ok) {
        d->error = QStringLiteral("the scheduler is not running");
        return false;
    }
    const QString tool = findTool(program);
    if (tool.isEmpty()) {
        d->error = QStringLiteral("%1 not found (Debian package cups-client)").arg(program);
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tool, arguments);
    const QString command = (QStringList{program} + arguments).join(QLatin1Char(' '));
    if (!process.waitForStarted(5000)) {
        d->error = QStringLiteral("cannot run %1: %2").arg(command, process.errorString());
        return false;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        d->error = d->failure(QStringLiteral("%1 did not finish within %2 ms").arg(command).arg(timeoutMs));
        return false;
    }
    const QByteArray out = process.readAll();
    if (output) *output = out;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        d->error = d->failure(QStringLiteral("%1 failed (exit code %2): %3")
                                  .arg(command)
                                  .arg(process.exitCode())
                                  .arg(QString::fromLocal8Bit(out).trimmed()));
        return false;
    }
    return true;
}

bool CupsScheduler::addRawQueue(const QString& name, const QString& deviceUri) {
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!valid.match(name).hasMatch()) {
        d->error = QStringLiteral("bad queue name \"%1\": use letters, digits and '_'").arg(name);
        return false;
    }
    // No -m: without a model lpadmin makes a raw queue (CUPS 2.4 calls "-m raw" deprecated).
    return runClient(QStringLiteral("lpadmin"),
                     {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), deviceUri});
}

bool CupsScheduler::setDefault(const QString& name) {
    return runClient(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

int CupsScheduler::activeJobCount() {
    if (!d->ok) return -1;
    HttpConnection connection(d->socketPath, 5000);
    if (!connection.http) return -1;
    cups_job_t* list = nullptr;
    const int count = cupsGetJobs2(connection.http, &list, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    if (list) cupsFreeJobs(count, list);
    return count < 0 ? -1 : count;
}
