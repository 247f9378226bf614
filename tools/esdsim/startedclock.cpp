/*
 * Runs wall-clock time on from a chosen start at the host's pace: wallNow adds the steady time
 * elapsed since construction to the start, while now and sleepFor pass straight to the system
 * clock, so time-outs stay real.
 */
#include "tools/esdsim/startedclock.h"

#include "platform/datetime.h"

namespace seal::esdsim {

StartedClock::StartedClock(std::chrono::system_clock::time_point start) : start_(start) {}

std::chrono::steady_clock::time_point StartedClock::now() const {
    return systemClock().now();
}

std::chrono::system_clock::time_point StartedClock::wallNow() const {
    return start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(systemClock().now() - startedAt_);
}

void StartedClock::sleepFor(std::chrono::milliseconds duration) {
    systemClock().sleepFor(duration);
}

// The text is read as local time and turned into an absolute time point; nothing comes back when
// it does not parse.
std::optional<std::chrono::system_clock::time_point> ParseClockStart(std::string_view text) {
    const auto local = parseDateTime(DateTimeFormat::Seconds12, text);
    if (!local) return std::nullopt;
    return fromLocal(*local);
}

}  // namespace seal::esdsim
