#pragma once

// The HTTP server's task queue: one thread per connection, up to a limit,
// instead of a fixed pool that a few slow clients can fill while uploads
// wait. Past the limit the accepting thread waits for a connection to end
// (the request timer ends each within its time limit).

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace seal::gsissim {

class ConnectionThreads final : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t limit);
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> fn) override;
    // Waits for every connection's thread.
    void shutdown() override;

private:
    struct Worker {
        std::thread thread;
        bool finished = false;
    };
    // Joins the threads that ended; called with the mutex held.
    void reapFinished();

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::list<Worker> workers_;
    std::size_t running_ = 0;
};

}  // namespace seal::gsissim
