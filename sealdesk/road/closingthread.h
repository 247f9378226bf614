#pragma once

// The road's thread for the closing of days: the Z report a worker asks for
// when its ESD's 24 hours have run out, and the closed days a status check
// found missing. One job at a time, in the order asked; never on the message
// receiver or the user-interface thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>

namespace seal::station {

class ClosingThread {
public:
    ClosingThread() = default;
    ~ClosingThread() { stop(); }
    ClosingThread(const ClosingThread&) = delete;
    ClosingThread& operator=(const ClosingThread&) = delete;

    void start();
    // The job under way ends first (a Z being issued is never cut short); jobs
    // not started yet are dropped, and their futures say so.
    void stop();

    // Queues the job; the future is ready once it has run (or was dropped).
    std::future<bool> post(std::function<bool()> job);

private:
    void run(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::packaged_task<bool()>> jobs_;
    std::jthread thread_;
};

}  // namespace seal::station
