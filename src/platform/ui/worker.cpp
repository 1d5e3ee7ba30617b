#include "platform/ui/worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QtDebug>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>

#include "platform/db/database.h"
#include "platform/ui/guard.h"

namespace platform::ui {

namespace {

std::atomic<bool> stopping{false};

// The library's own synchronisation uses the standard primitives, which ThreadSanitizer sees.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

QSet<WorkerThread*>& registry() {
    static QSet<WorkerThread*> workers;
    return workers;
}

// The object on the user-interface thread that receives the steps handed over by workers. It is
// deleted by stopAll(), which drops whatever steps are still queued for it: nothing queued by the
// library outlives the library.
std::mutex receiverMutex;
QPointer<QObject> receiver;

QObject* uiReceiver() {
    std::lock_guard lock(receiverMutex);
    if (!receiver) {
        auto* r = new QObject;
        r->setObjectName(QStringLiteral("platform_ui_thread_steps"));
        if (QCoreApplication::instance()) r->moveToThread(QCoreApplication::instance()->thread());
        receiver = r;
    }
    return receiver.data();
}

void deleteReceiver() {
    QObject* r = nullptr;
    {
        std::lock_guard lock(receiverMutex);
        r = receiver.data();
        receiver = nullptr;
    }
    delete r;
}

struct Call {
    std::function<void()> step;
    std::mutex mutex;
    std::condition_variable finished;
    bool running = false;
    bool done = false;
    bool abandoned = false;
    std::exception_ptr error;
};

}  // namespace

bool onUiThread() {
    return !QCoreApplication::instance() ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

void requireUiThread(const char* what) {
    if (!onUiThread())
        throw Error(QStringLiteral("%1 runs on the user-interface thread only, not on %2")
                        .arg(QString::fromLatin1(what), describeThread(QThread::currentThread())));
}

void postToUiThread(const std::function<void()>& step) {
    QMetaObject::invokeMethod(uiReceiver(), step, Qt::QueuedConnection);
}

bool runOnUiThread(const std::function<void()>& step) {
    if (onUiThread()) {
        step();
        return true;
    }
    if (stopping) return false;
    auto call = std::make_shared<Call>();
    call->step = step;
    QMetaObject::invokeMethod(
        uiReceiver(),
        [call] {
            {
                std::lock_guard lock(call->mutex);
                if (call->abandoned) return;
                call->running = true;
            }
            try {
                call->step();
            } catch (...) {
                call->error = std::current_exception();
            }
            std::lock_guard lock(call->mutex);
            call->done = true;
            call->finished.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->mutex);
    while (!call->done) {
        if (!call->running && stopping) {
            call->abandoned = true;
            return false;
        }
        call->finished.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (call->error) std::rethrow_exception(call->error);
    return true;
}

// ---------------------------------------------------------------------------------------------

WorkerThread::WorkerThread(QObject* parent) : QThread(parent) {
    std::lock_guard lock(registryMutex());
    registry().insert(this);
}

WorkerThread::~WorkerThread() {
    std::lock_guard lock(registryMutex());
    registry().remove(this);
}

void WorkerThread::startFreeOnTerminate() {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void WorkerThread::setCancellable(Database* database) {
    std::lock_guard lock(cancellableMutex_);
    cancellable_ = database;
}

bool WorkerThread::cancelStatement() {
    std::lock_guard lock(cancellableMutex_);
    return cancellable_ && cancellable_->cancel();
}

void WorkerThread::onEscapedError(const Error& error) {
    handleException(nullptr, error);
}

void WorkerThread::run() {
    try {
        Execute();
    } catch (const Interrupted&) {
    } catch (const SilentAbort&) {
    } catch (const Error& e) {
        onEscapedError(e);
    } catch (const std::exception& e) {
        onEscapedError(Error(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        onEscapedError(Error(QStringLiteral("Unknown error")));
    }
}

void WorkerThread::stopAll() {
    requireUiThread("WorkerThread::stopAll");
    stopping = true;
    QList<WorkerThread*> workers;
    {
        std::lock_guard lock(registryMutex());
        workers = registry().values();
    }
    for (WorkerThread* w : workers) {
        w->requestInterruption();
        w->cancelStatement();
    }
    // A worker may start another statement after the one cancelled (its clean-up): cancel again
    // until every worker has ended.
    for (WorkerThread* w : workers) {
        while (!w->wait(100)) w->cancelStatement();
    }
    for (WorkerThread* w : workers) delete w;
    deleteReceiver();
    stopping = false;
}

int WorkerThread::aliveCount() {
    std::lock_guard lock(registryMutex());
    return static_cast<int>(registry().size());
}

}  // namespace platform::ui
