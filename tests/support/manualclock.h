#pragma once

#include <atomic>
#include <chrono>

#include "platform/clock.h"

namespace seal::test {

// A clock whose sleeps advance time at once instead of waiting. It still yields
// the thread so that a peer running for real (a simulator thread) gets a turn.
class ManualClock final : public Clock {
public:
    // Wall-clock time starts at the machine's present moment.
    ManualClock();
    // Wall-clock time starts at `wallStart`, so that what a test compares
    // does not depend on the day or hour it runs at.
    explicit ManualClock(std::chrono::system_clock::time_point wallStart);

    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    void sleepFor(std::chrono::milliseconds duration) override;

    void advance(std::chrono::milliseconds duration);
    // Total time spent in sleepFor since construction.
    std::chrono::milliseconds slept() const { return std::chrono::milliseconds(slept_.load()); }

private:
    std::atomic<long long> offset_{0};
    std::atomic<long long> slept_{0};
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    const std::chrono::system_clock::time_point wallStart_;
};

}  // namespace seal::test
