/*
 * Supplies the process-wide real clock and a stop-aware sleep that works on any Clock:
 * SleepUnlessStopped checks the stop token before each slice and once more after the last one.
 */
#include "platform/clock.h"

#include <algorithm>

#include <thread>

namespace seal {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

bool SleepUnlessStopped(Clock& clock, std::chrono::milliseconds duration, const std::stop_token& stop,
                        std::chrono::milliseconds slice) {
    while (duration.count() > 0) {
        if (stop.stop_requested()) {
            return false;
        }
        // A 250 ms wait with the default 100 ms slice sleeps 100, 100, then 50.
        const auto step = std::min(duration, slice);
        clock.sleepFor(step);
        duration -= step;
    }
    return !stop.stop_requested();
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace seal
