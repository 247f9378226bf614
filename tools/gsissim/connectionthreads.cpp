/*
 * Runs each task on a thread of its own, at most limit_ at once. A finished thread marks its
 * Worker, lowers running_ and wakes waiters, and the next enqueue joins and removes finished
 * workers.
 */
#include "tools/gsissim/connectionthreads.h"

namespace seal::gsissim {

ConnectionThreads::ConnectionThreads(std::size_t limit) : limit_(limit) {}

ConnectionThreads::~ConnectionThreads() { shutdown(); }

void ConnectionThreads::enqueue(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    // Blocks the accepting thread until fewer than limit_ tasks run.
    ended_.wait(lock, [this] { return running_ < limit_; });
    reapFinished();
    ++running_;
    Worker& worker = workers_.emplace_back();
    // The reference stays valid because std::list never moves its elements.
    worker.thread = std::thread([this, &worker, task = std::move(fn)] {
        task();
        const std::lock_guard done(mutex_);
        worker.finished = true;
        --running_;
        ended_.notify_all();
    });
}

void ConnectionThreads::shutdown() {
    std::list<Worker> all;
    {
        std::unique_lock lock(mutex_);
        // Waits for every task to end, then joins outside the lock so threads still taking the
        // mutex cannot deadlock.
        ended_.wait(lock, [this] { return running_ == 0; });
        all.swap(workers_);
    }
    for (Worker& worker : all) {
        if (worker.thread.joinable()) worker.thread.join();
    }
}

void ConnectionThreads::reapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace seal::gsissim
