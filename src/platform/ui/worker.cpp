#include "platform/ui/worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QWaitCondition>
#include <QtDebug>
#include <atomic>
#include <memory>

#include "platform/db/database.h"
#include "platform/ui/guard.h"

namespace platform::ui {

namespace {

std::atomic<bool> stopping{false};

QMutex& registryMutex() {
    static QMutex mutex;
    return mutex;
}

QSet<WorkerThread*>& registry() {
    static QSet<WorkerThread*> workers;
    return workers;
}

// The object on the user-interface thread that receives the steps handed over by workers. It is
// deleted by stopAll(), which drops whatever steps are still queued for it: nothing queued by the
// library outlives the library.
QMutex receiverMutex;
QPointer<QObject> receiver;

QObject* uiReceiver() {
    QMutexLocker lock(&receiverMutex);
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
        QMutexLocker lock(&receiverMutex);
        r = receiver.data();
        receiver = nullptr;
    }
    delete r;
}

struct Call {
    std::function<void()> step;
    QMutex mutex;
    QWaitCondition finished;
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
                QMutexLocker lock(&call->mutex);
                if (call->abandoned) return;
                call->running = true;
            }
            try {
                call->step();
            } catch (...) {
                call->error = std::current_exception();
            }
            QMutexLocker lock(&call->mutex);
            call->done = true;
            call->finished.wakeAll();
        },
        Qt::QueuedConnection);
    QMutexLocker lock(&call->mutex);
    while (!call->done) {
        if (!call->running && stopping) {
            call->abandoned = true;
            return false;
        }
        call->finished.wait(&call->mutex, 50);
    }
    if (call->error) std::rethrow_exception(call->error);
    return true;
}

// ---------------------------------------------------------------------------------------------

WorkerThread::WorkerThread(QObject* parent) : QThread(parent) {
    QMutexLocker lock(&registryMutex());
    registry().insert(this);
}

WorkerThread::~WorkerThread() {
    QMutexLocker lock(&registryMutex());
    registry().remove(this);
}

void WorkerThread::startFreeOnTerminate() {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

void WorkerThread::setCancellable(Database* database) {
    QMutexLocker lock(&cancellableMutex_);
    cancellable_ = database;
}

bool WorkerThread::cancelStatement() {
    QMutexLocker lock(&cancellableMutex_);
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
        QMutexLocker lock(&registryMutex());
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
    QMutexLocker lock(&registryMutex());
    return static_cast<int>(registry().size());
}

}  // namespace platform::ui
