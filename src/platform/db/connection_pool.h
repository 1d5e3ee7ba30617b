#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/connection_params.h"
#include "platform/db/database.h"

namespace platform {

// A small pool of connections of their own for worker threads. A connection serves one thread at
// a time: a worker takes one, uses it through a Database of its own thread, and gives it back;
// a connection that can move between threads (a libpq one) then waits for the next worker with the
// same parameters, any other is closed. At most maxOpen connections are out at once; a worker
// beyond that waits (and gives up with Interrupted when its thread is asked to stop).
class ConnectionPool {
public:
    explicit ConnectionPool(int maxOpen = 8, int maxIdle = 4);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    struct Lease {
        std::unique_ptr<Engine> engine;
        bool fresh = false;  // opened for this lease: the session still needs its set-up
    };
    Lease acquire(const ConnectionParams& params);
    // Gives a connection back; healthy() false or no room among the idle closes it.
    void release(const ConnectionParams& params, std::unique_ptr<Engine> engine);
    // A connection that must not be reused (its set-up failed, its session is in doubt).
    void discard(std::unique_ptr<Engine> engine);

    int openCount() const;  // out with workers
    int idleCount() const;
    // Closes the idle connections.
    void clear();

private:
    struct Idle {
        ConnectionParams params;
        std::unique_ptr<Engine> engine;
    };
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<Idle> idle_;
    int open_ = 0;
    int maxOpen_;
    int maxIdle_;
};

// A worker's connection: a Database of the calling thread registered under `alias`, on a connection
// taken from the pool (a fresh one gets `setUp`, the steps any connection of the session runs), and
// given back when this object goes. Creating it and destroying it happen on the worker's thread.
class PooledConnection {
public:
    PooledConnection(ConnectionPool& pool, const ConnectionParams& params, const QString& alias,
                     const std::function<void(Database&)>& setUp);
    ~PooledConnection();
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;

    Database& database() { return database_; }

private:
    ConnectionPool& pool_;
    ConnectionParams params_;
    Database database_;
};

}  // namespace platform
