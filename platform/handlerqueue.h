#pragma once

// Items handed from any thread to one handler on one consumer thread, in the
// order they were posted. A handler that throws does not end the consumer.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace seal {

template <typename Item>
class HandlerQueue {
public:
    using Handler = std::function<void(Item&)>;

    explicit HandlerQueue(Handler handler)
        : handler_(std::move(handler)), consumer_([this](const std::stop_token& stop) { run(stop); }) {}
    // Delivers what is still queued, then stops the consumer thread.
    ~HandlerQueue() {
        consumer_.request_stop();
        if (consumer_.joinable()) {
            consumer_.join();
        }
    }
    HandlerQueue(const HandlerQueue&) = delete;
    HandlerQueue& operator=(const HandlerQueue&) = delete;

    void post(Item item) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(item));
            ++posted_;
        }
        changed_.notify_all();
    }

    // Blocks until every item posted before the call has been handled.
    void drain() {
        std::unique_lock lock(mutex_);
        const std::uint64_t target = posted_;
        changed_.wait(lock, [&] { return handled_ >= target; });
    }

private:
    void run(const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The wait that takes the stop token wakes on the stop itself: a
            // stop asked between the check and the wait is never missed.
            if (!changed_.wait(lock, stop, [&] { return !queue_.empty(); })) {
                return;  // stop asked and nothing left to deliver
            }
            Item item = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            try {
                handler_(item);
            } catch (...) {
                // A failing handler must not end the consumer: later items still count.
            }
            lock.lock();
            ++handled_;
            changed_.notify_all();
        }
    }

    Handler handler_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Item> queue_;
    std::uint64_t posted_ = 0;
    std::uint64_t handled_ = 0;
    std::jthread consumer_;  // last: it starts once everything above is made
};

}  // namespace seal
