#include "sealapi/devicecall.h"

#include <atomic>

namespace seal {
namespace {

std::atomic<Clock*> injectedClock{nullptr};

}  // namespace

Clock& LibraryClock() {
    Clock* clock = injectedClock.load();
    return clock != nullptr ? *clock : systemClock();
}

void SetLibraryClock(Clock* clock) { injectedClock.store(clock); }

}  // namespace seal
