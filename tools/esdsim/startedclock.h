#pragma once

// The host clock as the simulator program runs it with --clock: wall-clock time
// starts at a chosen moment and runs on at the real pace; time-outs and waits
// are real. Lets a demo or a trial run at a given date and hour.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/clock.h"

namespace seal::esdsim {

class StartedClock final : public Clock {
public:
    explicit StartedClock(std::chrono::system_clock::time_point start);

    std::chrono::steady_clock::time_point now() const override;
    std::chrono::system_clock::time_point wallNow() const override;
    void sleepFor(std::chrono::milliseconds duration) override;

private:
    const std::chrono::system_clock::time_point start_;
    const std::chrono::steady_clock::time_point startedAt_ = std::chrono::steady_clock::now();
};

// The --clock value, local time "yymmddhhmmss"; nothing when it is no valid date and time.
std::optional<std::chrono::system_clock::time_point> ParseClockStart(std::string_view text);

}  // namespace seal::esdsim
