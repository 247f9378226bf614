#pragma once

#include <chrono>
#include <stop_token>

namespace seal {

// The source of time and of waiting for everything that times out, polls or
// stamps. Production code uses systemClock(); tests inject a ManualClock so that
// the documented waits stay the defaults and still run in no time.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time for time-outs and polling.
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // Wall-clock time for stamps and file names.
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

// The real clock: steady_clock, system_clock and std::this_thread::sleep_for.
Clock& systemClock();

// Sleeps the duration on the clock in slices, so that a stop asked meanwhile
// ends the wait within a slice; false when a stop was asked for.
bool SleepUnlessStopped(Clock& clock, std::chrono::milliseconds duration, const std::stop_token& stop,
                        std::chrono::milliseconds slice = std::chrono::milliseconds(100));

}  // namespace seal
