#include "platform/ui/worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtDebug>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <algorithm>
#include <chrono>
#include <deque>
#include <unordered_set>
#include <vector>

#include <dlfcn.h>

#include "platform/db/database.h"
#include "platform/ui/guard.h"

namespace platform::ui {

namespace {

// What the hand-over of steps to the user-interface thread keeps: whether the workers are being
// stopped, and the object on that thread that receives the steps. The object is deleted by
// stopAll(), which drops whatever steps are still queued for it: nothing queued by the library
// outlives the library. Never destroyed: stopAll() may run while the library's static objects are.
struct UiSteps {
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    QPointer<QObject> receiver;
};
UiSteps& uiSteps() {
    static UiSteps* steps = new UiSteps;
    return *steps;
}

QObject* uiReceiver() {
    UiSteps& u = uiSteps();
    std::lock_guard lock(u.mutex);
    if (!u.receiver) {
        auto* r = new QObject;
        r->setObjectName(QStringLiteral("platform_ui_thread_steps"));
        if (QCoreApplication::instance()) r->moveToThread(QCoreApplication::instance()->thread());
        u.receiver = r;
    }
    return u.receiver.data();
}

void deleteReceiver() {
    UiSteps& u = uiSteps();
    QObject* r = nullptr;
    {
        std::lock_guard lock(u.mutex);
        r = u.receiver.data();
        u.receiver = nullptr;
    }
    delete r;
}

// The steps handed over with postBatchedToUiThread and not yet run; `armed` while a run of them is
// due on the user-interface thread, `soon` while that run is due at once (not after kBatchMs).
// Never destroyed, like UiSteps.
struct Batch {
    std::mutex mutex;
    std::vector<std::function<void()>> steps;
    bool armed = false;
    bool soon = false;
};
Batch& batch() {
    static Batch* b = new Batch;
    return *b;
}

// Takes the batched steps out, in the order they were handed over; no run of them is due after.
std::vector<std::function<void()>> takeBatch() {
    Batch& b = batch();
    std::lock_guard lock(b.mutex);
    b.armed = b.soon = false;
    return std::exchange(b.steps, {});
}

// On the user-interface thread: runs the batched steps.
void runBatch() {
    for (const auto& step : takeBatch()) guarded(nullptr, step);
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
    QMetaObject::invokeMethod(
        uiReceiver(),
        [step] {
            runBatch();
            step();
        },
        Qt::QueuedConnection);
}

void postBatchedToUiThread(const std::function<void()>& step) {
    // With no other work queued or running, nothing would join the batch: it runs at once.
    const bool alone = Worker::aliveCount() <= 1;
    Batch& b = batch();
    enum class Run { Due, Now, Later } run = Run::Due;
    {
        std::lock_guard lock(b.mutex);
        b.steps.push_back(step);
        if (alone && !b.soon) {
            b.armed = b.soon = true;
            run = Run::Now;
        } else if (!b.armed) {
            b.armed = true;
            run = Run::Later;
        }
    }
    if (run == Run::Now) {
        QMetaObject::invokeMethod(uiReceiver(), runBatch, Qt::QueuedConnection);
    } else if (run == Run::Later) {
        // The first step of a batch arms a timer on the user-interface thread; the batch runs when
        // it fires, or sooner with another hand-over (of any kind) of a thread.
        QMetaObject::invokeMethod(
            uiReceiver(), [] { QTimer::singleShot(kBatchMs, uiReceiver(), runBatch); }, Qt::QueuedConnection);
    }
}

bool runOnUiThread(const std::function<void()>& step) {
    if (onUiThread()) {
        step();
        return true;
    }
    if (uiSteps().stopping) return false;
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
                runBatch();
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
        if (!call->running && uiSteps().stopping) {
            call->abandoned = true;
            return false;
        }
        call->finished.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (call->error) std::rethrow_exception(call->error);
    return true;
}

// ---------------------------------------------------------------------------------------------

// The queue of work and its threads. Made on first use and never destroyed: the library's
// application object stops the work from its own destructor, at a moment of the static destruction
// when objects made after it are already gone.
struct WorkQueue {
    std::mutex mutex;
    std::condition_variable work;   // a piece was queued, or the threads are to end
    std::condition_variable ended;  // a piece ended, or a thread did
    std::deque<Worker*> queued;
    std::unordered_set<Worker*> running;
    QSet<QString> busyGroups;  // serial groups with a piece running
    std::vector<QThread*> threads;   // alive
    std::vector<QThread*> finished;  // ended by themselves, still to be joined and freed
    int alive = 0;                   // queued, running, or being freed
    int idle = 0;                    // threads waiting for work
    bool closing = false;            // the threads are to end
    const int maxThreads = std::clamp(QThread::idealThreadCount(), 2, 4);

    static WorkQueue& get() {
        static WorkQueue* queue = new WorkQueue;
        return *queue;
    }

    // A thread that found no work for this long ends; the next piece starts another.
    static constexpr auto kIdle = std::chrono::seconds(30);

    void joinFinished(std::unique_lock<std::mutex>& lock) {
        while (!finished.empty()) {
            std::vector<QThread*> done = std::exchange(finished, {});
            lock.unlock();
            for (QThread* t : done) {
                t->wait();
                delete t;
            }
            lock.lock();
        }
    }

    // The module (shared library) holding this code stays loaded once it has queued work: unloading
    // it under a running thread, or destroying its static objects under one, would take the host
    // down. A host that unloads it then only lets go of it; the work goes on and ends as it would.
    static void keepModuleLoaded() {
        static std::once_flag once;
        std::call_once(once, [] {
            Dl_info info{};
            if (::dladdr(reinterpret_cast<void*>(&WorkQueue::keepModuleLoaded), &info) && info.dli_fname)
                ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        });
    }

    void submit(Worker* worker) {
        keepModuleLoaded();
        std::unique_lock lock(mutex);
        joinFinished(lock);
        queued.push_back(worker);
        ++alive;
        // A piece of a busy serial group waits for that group's thread, which takes it next: no other
        // thread is woken or started for it.
        if (!worker->serialGroup_.isEmpty() && busyGroups.contains(worker->serialGroup_)) return;
        if (idle < int(queued.size()) && int(threads.size()) < maxThreads) {
            QThread* t = QThread::create([this] { serve(QThread::currentThread()); });
            t->setObjectName(QStringLiteral("platform_worker_%1").arg(threads.size() + 1));
            threads.push_back(t);
            t->start();
        }
        work.notify_one();
    }

    void leave(QThread* self) {
        threads.erase(std::remove(threads.begin(), threads.end(), self), threads.end());
        finished.push_back(self);
        ended.notify_all();
    }

    void serve(QThread* self) {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            std::deque<Worker*>::iterator next;
            const bool found = work.wait_for(lock, kIdle, [this, &next] {
                if (closing) return true;
                next = std::find_if(queued.begin(), queued.end(), [this](Worker* w) {
                    return w->serialGroup_.isEmpty() || !busyGroups.contains(w->serialGroup_);
                });
                return next != queued.end();
            });
            --idle;
            if (closing || !found) {
                leave(self);
                return;
            }
            Worker* worker = *next;
            queued.erase(next);
            if (!worker->serialGroup_.isEmpty()) busyGroups.insert(worker->serialGroup_);
            running.insert(worker);
            worker->thread_ = self;
            if (worker->isInterruptionRequested()) self->requestInterruption();
            lock.unlock();
            worker->run();
            lock.lock();
            running.erase(worker);
            worker->thread_ = nullptr;
            const QString group = worker->serialGroup_;
            lock.unlock();
            delete worker;
            lock.lock();
            --alive;
            // The group's next piece goes to this thread, which looks for work at once.
            if (!group.isEmpty()) busyGroups.remove(group);
            ended.notify_all();
            // A thread asked to stop keeps the request for good: it ends, and another serves.
            if (self->isInterruptionRequested()) {
                leave(self);
                work.notify_one();  // the work this thread leaves goes to another
                return;
            }
        }
    }
};

Worker::Worker() = default;

Worker::~Worker() = default;

void Worker::start() {
    WorkQueue::get().submit(this);
}

void Worker::requestInterruption() {
    interruption_ = true;
    WorkQueue& q = WorkQueue::get();
    std::lock_guard lock(q.mutex);
    if (thread_) thread_->requestInterruption();
}

bool Worker::isInterruptionRequested() const {
    return interruption_.load();
}

void Worker::setCancellable(Database* database) {
    std::lock_guard lock(cancellableMutex_);
    cancellable_ = database;
}

bool Worker::cancelStatement() {
    std::lock_guard lock(cancellableMutex_);
    return cancellable_ && cancellable_->cancel();
}

void Worker::onEscapedError(const Error& error) {
    handleException(nullptr, error);
}

void Worker::run() {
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

void Worker::stopAll() {
    requireUiThread("Worker::stopAll");
    WorkQueue& q = WorkQueue::get();
    uiSteps().stopping = true;
    std::deque<Worker*> dropped;
    {
        std::unique_lock lock(q.mutex);
        q.closing = true;
        dropped = std::exchange(q.queued, {});
        q.alive -= int(dropped.size());
        for (Worker* w : q.running) {
            w->interruption_ = true;
            if (w->thread_) w->thread_->requestInterruption();
            w->cancelStatement();
        }
        q.work.notify_all();
        // A worker may start another statement after the one cancelled (its clean-up): cancel
        // again until every thread has ended.
        while (!q.threads.empty()) {
            q.ended.wait_for(lock, std::chrono::milliseconds(100));
            for (Worker* w : q.running) w->cancelStatement();
        }
        q.joinFinished(lock);
        q.closing = false;
    }
    // Work that never ran leaves nothing behind but its object.
    for (Worker* w : dropped) delete w;
    deleteReceiver();
    takeBatch();  // the steps still batched are dropped with the receiver
    uiSteps().stopping = false;
}

int Worker::aliveCount() {
    WorkQueue& q = WorkQueue::get();
    std::lock_guard lock(q.mutex);
    return q.alive;
}

int Worker::queuedCount() {
    WorkQueue& q = WorkQueue::get();
    std::lock_guard lock(q.mutex);
    return int(q.queued.size());
}

int Worker::threadCount() {
    WorkQueue& q = WorkQueue::get();
    std::lock_guard lock(q.mutex);
    return int(q.threads.size());
}

int Worker::maxThreads() {
    return WorkQueue::get().maxThreads;
}

}  // namespace platform::ui
