#include "platform/db/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <limits>

namespace platform::log {

namespace {

// The library's categories keep their information and debug lines off while the log is not
// started: a program without it (a test, a benchmark, a tool) neither formats nor prints them.
// Made before and destroyed after StopAtUnload below, as the handler's state is.
QLoggingCategory categories[] = {
    QLoggingCategory("kavro.db", QtWarningMsg), QLoggingCategory("kavro.ui", QtWarningMsg),
    QLoggingCategory("kavro.print", QtWarningMsg), QLoggingCategory("kavro.labels", QtWarningMsg)};

QLoggingCategory& category(int which) {
    return categories[which];
}

void enableCategories(QtMsgType level) {
    for (int which = 0; which < 4; ++which) {
        category(which).setEnabled(QtDebugMsg, level == QtDebugMsg);
        category(which).setEnabled(QtInfoMsg, level == QtDebugMsg || level == QtInfoMsg);
    }
}

const QString kFileName = QStringLiteral("conferencia_fisica.log");

// Qt's message types are not numbered by severity.
int severity(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return 0;
        case QtInfoMsg:
            return 1;
        case QtWarningMsg:
            return 2;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            break;
    }
    return 4;
}

QLatin1String levelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return QLatin1String("debug");
        case QtInfoMsg:
            return QLatin1String("info");
        case QtWarningMsg:
            return QLatin1String("warning");
        case QtCriticalMsg:
            return QLatin1String("error");
        case QtFatalMsg:
            break;
    }
    return QLatin1String("fatal");
}

bool libraryCategory(const char* category) {
    return category && qstrncmp(category, "kavro.", 6) == 0;
}

// Everything the handler shares between threads, under its mutex. Made before and destroyed after
// StopAtUnload below, which takes the handler out of the chain first (also when the library is
// unloaded without LibExit).
struct State {
    QMutex mutex;
    std::atomic<QtMessageHandler> previous{nullptr};
    bool installed = false;  // the handler is in the chain of handlers
    bool writing = false;
    Settings settings;
    QString path;
    QFile file;
    qint64 size = 0;
    // The workstation's offset from UTC, read again when the minute changes (a change of the clock's
    // offset happens on a minute's turn): reading it for each line reads the zone's file each time.
    qint64 offsetMinute = std::numeric_limits<qint64>::min();
    int offsetSecs = 0;
};

State theState;

State& state() {
    return theState;
}

thread_local bool inHandler = false;

struct StopAtUnload {
    ~StopAtUnload() { stop(); }
} stopAtUnload;

bool openFile(State& s) {
    s.file.setFileName(s.path);
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // The log is the user's: it may hold the plant's business data.
    s.file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    s.size = s.file.size();
    return true;
}

QString rotated(const QString& path, int n) {
    return path + QLatin1Char('.') + QString::number(n);
}

void rotate(State& s) {
    s.file.close();
    QFile::remove(rotated(s.path, s.settings.files - 1));
    for (int n = s.settings.files - 2; n >= 1; --n) QFile::rename(rotated(s.path, n), rotated(s.path, n + 1));
    if (s.settings.files > 1)
        QFile::rename(s.path, rotated(s.path, 1));
    else
        QFile::remove(s.path);
    s.writing = openFile(s);
}

// The local time of a line, to the millisecond.
QString stamp(State& s) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 minute = now / 60000;
    if (minute != s.offsetMinute) {
        s.offsetSecs = QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc();
        s.offsetMinute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(now + qint64(s.offsetSecs) * 1000, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// One line per message: continuation lines of a message of several lines start with a tab.
QByteArray line(State& s, QtMsgType type, const char* category, const QString& message) {
    QString text = mask(message);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'))
        .replace(QLatin1Char('\n'), QStringLiteral("\n\t"));
    QString thread = QThread::currentThread() ? QThread::currentThread()->objectName() : QString();
    if (thread.isEmpty())
        thread =
            QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()
                ? QStringLiteral("main")
                : QStringLiteral("thread");
    // The process's number, asked of the system once (the library's process never forks on).
    static const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString head = stamp(s) + QStringLiteral(" [") + pid +
                         QLatin1Char(' ') + thread + QStringLiteral("] ") + levelName(type) +
                         QLatin1Char(' ') + QLatin1String(category ? category : "default") +
                         QStringLiteral(": ");
    return (head + text + QLatin1Char('\n')).toUtf8();
}

void write(State& s, const QByteArray& bytes) {
    if (s.size > 0 && s.size + bytes.size() > s.settings.maxBytes) rotate(s);
    if (!s.writing) return;
    s.file.write(bytes);
    s.file.flush();  // what IT reads is what happened, also when the host ends abruptly
    s.size += bytes.size();
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    State& s = state();
    const bool library = libraryCategory(context.category);
    const bool shown = !library || severity(type) >= severity(QtWarningMsg);
    if (inHandler) {
        // A message of the writing itself (Qt's file warnings): passed on only.
        const QtMessageHandler previous = s.previous.load();
        if (previous && shown) previous(type, context, message);
        return;
    }
    {
        QMutexLocker lock(&s.mutex);
        if (s.writing && severity(type) >= severity(s.settings.level) &&
            (library || severity(type) >= severity(QtWarningMsg))) {
            inHandler = true;
            write(s, line(s, type, context.category, message));
            inHandler = false;
        }
    }
    // The host gets what it got before the log existed: the library's information and debug lines
    // are the file's alone.
    const QtMessageHandler previous = s.previous.load();
    if (previous && shown) previous(type, context, message);
}

}  // namespace

const QLoggingCategory& db() {
    return category(0);
}
const QLoggingCategory& ui() {
    return category(1);
}
const QLoggingCategory& print() {
    return category(2);
}
const QLoggingCategory& labels() {
    return category(3);
}

QString defaultDir() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is invalid and ignored (XDG Base Directory Specification).
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/kavro"));
}

std::optional<QtMsgType> levelFromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("error")) return QtCriticalMsg;
    if (n == QLatin1String("warning")) return QtWarningMsg;
    if (n == QLatin1String("info")) return QtInfoMsg;
    if (n == QLatin1String("debug")) return QtDebugMsg;
    return std::nullopt;
}

void start(const Settings& settings) {
    State& s = state();
    QString failure;
    {
        QMutexLocker lock(&s.mutex);
        s.file.close();
        s.writing = false;
        s.settings = settings;
        if (s.settings.dir.isEmpty()) s.settings.dir = defaultDir();
        s.settings.files = std::max(1, s.settings.files);
        s.path = QDir(s.settings.dir).absoluteFilePath(kFileName);
        if (!QDir().mkpath(s.settings.dir))
            failure = QStringLiteral("the folder cannot be made");
        else if (!openFile(s))
            failure = s.file.errorString();
        else
            s.writing = true;
        if (!s.writing) s.path.clear();
        enableCategories(s.writing ? s.settings.level : QtWarningMsg);
        if (!s.installed) {
            s.previous = qInstallMessageHandler(handler);
            s.installed = true;
        }
    }
    if (!failure.isEmpty())
        qWarning().noquote() << "The library's log file in" << settings.dir
                             << "cannot be written:" << failure;
}

void stop() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (!s.installed) return;  // never started, or stopped already
    s.writing = false;
    s.file.close();
    s.path.clear();
    enableCategories(QtWarningMsg);
    const QtMessageHandler current = qInstallMessageHandler(s.previous.load());
    if (current != handler) {
        // A handler installed after ours calls ours: it stays in the chain, passing messages on.
        qInstallMessageHandler(current);
        return;
    }
    s.installed = false;
}

QString filePath() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.path;
}

QString errorText(const Error& error) {
    if (error.sqlState().isEmpty()) return error.technicalText();
    return QStringLiteral("SQLSTATE ") + error.sqlState() + QStringLiteral(": ") + error.technicalText();
}

QString mask(const QString& text) {
    // key=value as libpq, ODBC and the library's parameter lists write it; a quoted value may hold
    // blanks and escaped quotes.
    static const QRegularExpression keyValue(
        QStringLiteral(R"((password\s*=\s*)('(?:[^'\\]|\\.)*'?|"[^"]*"?|[^\s;,&'"]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression url(QStringLiteral(R"(\b([a-z][a-z0-9+.\-]*://[^\s/:@]*:)[^\s/@]*@)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identifiedBy(
        QStringLiteral(R"(\b(identified\s+by\s+)("[^"]*"?|[^\s;]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Most lines hold none of them: the expressions run only where their key word stands.
    QString masked = text;
    if (masked.contains(QLatin1String("password"), Qt::CaseInsensitive))
        masked.replace(keyValue, QStringLiteral("\\1***"));
    if (masked.contains(QLatin1Char('@')) && masked.contains(QLatin1String("://")))
        masked.replace(url, QStringLiteral("\\1***@"));
    if (masked.contains(QLatin1String("identified"), Qt::CaseInsensitive))
        masked.replace(identifiedBy, QStringLiteral("\\1***"));
    return masked;
}

}  // namespace platform::log
