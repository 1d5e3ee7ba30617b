#include "platform/db/connection_pool.h"

#include <QThread>

#include "platform/db/errors.h"

namespace platform {

ConnectionPool::ConnectionPool(int maxOpen, int maxIdle)
    : maxOpen_(std::max(1, maxOpen)), maxIdle_(maxIdle) {}

ConnectionPool::~ConnectionPool() {
    clear();
}

ConnectionPool::Lease ConnectionPool::acquire(const ConnectionParams& params) {
    {
        std::unique_lock lock(mutex_);
        while (open_ >= maxOpen_) {
            if (QThread::currentThread()->isInterruptionRequested()) throw Interrupted();
            freed_.wait_for(lock, std::chrono::milliseconds(100));
        }
        ++open_;
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->params == params) {
                std::unique_ptr<Engine> engine = std::move(it->engine);
                idle_.erase(it);
                lock.unlock();
                if (engine->healthy()) return Lease{std::move(engine), false};
                engine.reset();  // a connection the server dropped meanwhile: open a new one
                break;
            }
        }
    }
    try {
        return Lease{openEngine(params), true};
    } catch (...) {
        std::unique_lock lock(mutex_);
        --open_;
        freed_.notify_one();
        throw;
    }
}

void ConnectionPool::release(const ConnectionParams& params, std::unique_ptr<Engine> engine) {
    std::unique_ptr<Engine> closing;
    {
        std::unique_lock lock(mutex_);
        --open_;
        freed_.notify_one();
        if (engine && engine->portable() && engine->healthy() && static_cast<int>(idle_.size()) < maxIdle_)
            idle_.push_back(Idle{params, std::move(engine)});
        else
            closing = std::move(engine);
    }
}

void ConnectionPool::discard(std::unique_ptr<Engine> engine) {
    engine.reset();
    std::unique_lock lock(mutex_);
    --open_;
    freed_.notify_one();
}

int ConnectionPool::openCount() const {
    std::unique_lock lock(mutex_);
    return open_;
}

int ConnectionPool::idleCount() const {
    std::unique_lock lock(mutex_);
    return static_cast<int>(idle_.size());
}

void ConnectionPool::clear() {
    std::vector<Idle> closing;
    {
        std::unique_lock lock(mutex_);
        closing.swap(idle_);
    }
}

// ---------------------------------------------------------------------------------------------

PooledConnection::PooledConnection(ConnectionPool& pool, const ConnectionParams& params, const QString& alias,
                                   const std::function<void(Database&)>& setUp)
    : pool_(pool), params_(params) {
    database_.setDatabaseName(alias);
    database_.setConnectionParams(params);
    ConnectionPool::Lease lease = pool_.acquire(params);
    database_.openWith(std::move(lease.engine), params.driver);
    if (lease.fresh && setUp) {
        try {
            setUp(database_);
        } catch (...) {
            pool_.discard(database_.takeEngine());
            throw;
        }
    }
}

PooledConnection::~PooledConnection() {
    std::unique_ptr<Engine> engine;
    try {
        engine = database_.takeEngine();
    } catch (...) {
    }
    pool_.release(params_, std::move(engine));
}

}  // namespace platform
