#include "sealapi/devicecall.h"

#include <atomic>

namespace seal {
namespace {

std::atomic<Clock*> injectedClock{nullptr};

Clock& current() {
    Clock* clock = injectedClock.load();
    return clock != nullptr ? *clock : systemClock();
}

// Asks for the clock in force at every use. Objects that outlive one call
// (the USB client of a registry entry) hold this one, so they follow a swap
// and never keep a clock that is gone.
class ForwardingClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return current().now(); }
    std::chrono::system_clock::time_point wallNow() const override { return current().wallNow(); }
    void sleepFor(std::chrono::milliseconds duration) override { current().sleepFor(duration); }
};

}  // namespace

Clock& LibraryClock() {
    static ForwardingClock clock;
    return clock;
}

void SetLibraryClock(Clock* clock) { injectedClock.store(clock); }

}  // namespace seal
