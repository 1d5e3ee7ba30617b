#pragma once

#include <QThread>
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

// A thread that does one piece of background work and can free itself when it ends. The library
// knows every worker that runs: stopAll() asks them to stop, cancels the statement each one runs,
// waits for them and frees them, so that no code is unloaded under a running thread.
//
// A worker never touches a widget or a dataset of a screen by itself: it hands such steps to the
// user-interface thread with synchronize().
class WorkerThread : public QThread {
    Q_OBJECT
public:
    explicit WorkerThread(QObject* parent = nullptr);
    ~WorkerThread() override;

    // Starts the thread; the object deletes itself once the thread has ended.
    void startFreeOnTerminate();

    // Runs a step on the user-interface thread while the worker waits (see runOnUiThread).
    bool synchronize(const std::function<void()>& step) { return runOnUiThread(step); }

    // The database whose running statement is cancelled when the worker is asked to stop (nullptr:
    // none). Set and cleared by the worker itself.
    void setCancellable(Database* database);
    // Cancels the statement that the worker runs now; from any thread.
    bool cancelStatement();

    // From the user-interface thread: asks every running worker to stop, cancels their statements,
    // releases those waiting for the user-interface thread, waits until all have ended and frees them.
    static void stopAll();
    // Workers alive (running, or ended and not yet freed).
    static int aliveCount();

protected:
    // The work, on the worker's thread.
    virtual void Execute() = 0;
    // An error that escaped Execute; by default handed to the user-interface thread's exception
    // handler (shown there once).
    virtual void onEscapedError(const Error& error);

private:
    void run() final;

    std::mutex cancellableMutex_;
    Database* cancellable_ = nullptr;
};

}  // namespace platform::ui
