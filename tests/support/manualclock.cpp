/*
 * Fake time is a steady start point and a wall start point plus one shared millisecond offset, so
 * now and wallNow always move together. Only sleepFor and advance add to that offset.
 */
#include "tests/support/manualclock.h"

#include <thread>

namespace seal::test {

ManualClock::ManualClock() : ManualClock(std::chrono::system_clock::now()) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart) : wallStart_(wallStart) {}

std::chrono::steady_clock::time_point ManualClock::now() const {
    return start_ + std::chrono::milliseconds(offset_.load());
}

std::chrono::system_clock::time_point ManualClock::wallNow() const {
    return wallStart_ + std::chrono::milliseconds(offset_.load());
}

void ManualClock::sleepFor(std::chrono::milliseconds duration) {
    // slept_ counts only sleepFor, not advance, so a test can tell the code's own sleeping from
    // time it pushed.
    slept_ += duration.count();
    advance(duration);
    std::this_thread::yield();
}

void ManualClock::advance(std::chrono::milliseconds duration) {
    offset_ += duration.count();
}

}  // namespace seal::test
