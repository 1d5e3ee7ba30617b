#pragma once

#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

#include "platform/db/errors.h"

namespace platform {
class Database;
}

namespace platform::ui {

// True on the thread of the application object (the user-interface thread); also true when there is
// no application object at all.
bool onUiThread();
// Raises platform::Error naming `what` when called off the user-interface thread.
void requireUiThread(const char* what);

// Runs `step` on the user-interface thread while the calling thread waits for it (on the
// user-interface thread itself it runs at once). An exception of the step travels back to the
// caller. Returns false, without running the step, when the workers are being stopped.
bool runOnUiThread(const std::function<void()>& step);

// Queues `step` to run on the user-interface thread and returns at once; a step still queued when
// the workers are stopped is dropped.
void postToUiThread(const std::function<void()>& step);

// Like postToUiThread, for the frequent reports of background work (a label's state, say): while
// other work is queued or running, the steps handed over within kBatchMs run together, so that the
// user-interface thread wakes once for the batch instead of once per step; a step handed over when
// no other work is alive (the last report of a run of work) runs at once, with those batched before
// it. Every hand-over to that thread (this one, postToUiThread, runOnUiThread) runs the steps
// already batched first: the steps of one thread keep their order. A step that raises reaches the
// exception handler; the batch goes on.
void postBatchedToUiThread(const std::function<void()>& step);
inline constexpr int kBatchMs = 20;

// One piece of background work. start() puts it in the process's queue of work, served by a few
// threads of the library (at most maxThreads() at once): however many pieces wait, they cost their
// own objects and no thread each. A piece is freed once it has run, on the thread that ran it.
//
// The library knows every piece queued or running: stopAll() drops those still queued (they never
// run), asks the running ones to stop, cancels the statement each one runs, waits for them and
// ends the threads, so that no code is unloaded under a running thread. The queue itself is never
// destroyed: unloading the library may touch it at any moment of its static destruction.
//
// A worker never touches a widget or a dataset of a screen by itself: it hands such steps to the
// user-interface thread with synchronize().
class Worker {
public:
    Worker();
    virtual ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Queues the work; the object belongs to the queue from now on and is freed once it has run
    // (or dropped).
    void start();

    // Runs a step on the user-interface thread while the worker waits (see runOnUiThread).
    bool synchronize(const std::function<void()>& step) { return runOnUiThread(step); }

    // Asks the work to stop (from any thread): checked by the work between its steps; a piece still
    // queued runs only to see it and end.
    void requestInterruption();
    bool isInterruptionRequested() const;

    // The database whose running statement is cancelled when the worker is asked to stop (nullptr:
    // none). Set and cleared by the worker itself.
    void setCancellable(Database* database);
    // Cancels the statement that the worker runs now; from any thread.
    bool cancelStatement();

    static void msleep(unsigned long ms) { QThread::msleep(ms); }

    // Work of one serial group (a name; empty: none) runs one piece at a time, in the order queued:
    // the queue hands a piece of a busy group to no other thread, which takes other work meanwhile
    // (pieces that would only wait for one another's lock keep no thread waiting). Set before start().
    void setSerialGroup(const QString& group) { serialGroup_ = group; }
    const QString& serialGroup() const { return serialGroup_; }

    // From the user-interface thread: drops the work still queued, asks the running work to stop,
    // cancels its statements, releases the work waiting for the user-interface thread, waits until
    // all of it has ended and ends the queue's threads.
    static void stopAll();
    // Pieces of work alive: queued, or running.
    static int aliveCount();
    // Pieces waiting in the queue for a thread.
    static int queuedCount();
    // Threads of the queue alive now (running work or waiting for some).
    static int threadCount();
    // The most threads the queue starts.
    static int maxThreads();

protected:
    // The work, on a thread of the queue.
    virtual void Execute() = 0;
    // An error that escaped Execute; by default handed to the user-interface thread's exception
    // handler (shown there once).
    virtual void onEscapedError(const Error& error);

private:
    friend struct WorkQueue;
    void run();

    QString serialGroup_;
    std::atomic<bool> interruption_{false};
    std::mutex cancellableMutex_;
    Database* cancellable_ = nullptr;
    QThread* thread_ = nullptr;  // the thread running the work; guarded by the queue's mutex
};

}  // namespace platform::ui
