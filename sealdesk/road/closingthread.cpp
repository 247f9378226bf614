/*
 * Runs posted bool jobs one at a time on a single jthread, oldest first, from a deque guarded by
 * mutex_; post wakes the thread through wake_. stop() joins the thread, then clears whatever is
 * still queued.
 */
#include "sealdesk/road/closingthread.h"

namespace seal::station {

void ClosingThread::start() {
    stop();
    // Calling stop() first also drops any jobs posted before this start.
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

void ClosingThread::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    const std::lock_guard lock(mutex_);
    jobs_.clear();  // their futures report a broken promise
}

std::future<bool> ClosingThread::post(std::function<bool()> job) {
    std::packaged_task<bool()> task(std::move(job));
    auto done = task.get_future();
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return done;
}

void ClosingThread::run(const std::stop_token& stop) {
    for (;;) {
        std::packaged_task<bool()> job;
        {
            std::unique_lock lock(mutex_);
            // The stop-token wait returns false only when stop is requested and nothing is queued.
            if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so post can queue more while it runs.
        job();  // an exception it throws is kept in its future
    }
}

}  // namespace seal::station
