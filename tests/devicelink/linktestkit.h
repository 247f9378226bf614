#pragma once

// Helpers shared by the link tests: a clock for waits that must not take real
// time yet leave a peer thread its turn, and a pseudo-terminal pair.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace seal::test {

// Time advances by what is slept, at once; each sleep also waits up to 1 ms
// of real time so that a responder thread runs. onSleep runs before each sleep.
class StepClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return start_ + std::chrono::milliseconds(offset_.load());
    }
    std::chrono::system_clock::time_point wallNow() const override {
        return std::chrono::system_clock::now() + std::chrono::milliseconds(offset_.load());
    }
    void sleepFor(std::chrono::milliseconds duration) override {
        if (onSleep) {
            onSleep();
        }
        offset_ += duration.count();
        slept_ += duration.count();
        std::this_thread::sleep_for(std::min(duration, std::chrono::milliseconds(1)));
    }
    std::chrono::milliseconds slept() const { return std::chrono::milliseconds(slept_.load()); }

    std::function<void()> onSleep;

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<long long> offset_{0};
    std::atomic<long long> slept_{0};
};

// A pseudo-terminal: the link opens the slave by its path; the test is the
// device at the master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    // Whatever the link has written and the master not read yet.
    std::string drain() const;
    // The speed the link set on its end, in bits per second (0 when unknown).
    int slaveRate() const;

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace seal::test
