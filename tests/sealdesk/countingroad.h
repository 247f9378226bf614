#pragma once

// A road that does nothing but count what the station asks of it: for tests
// of when the engine starts, stops and asks its road.

#include <atomic>

#include "sealdesk/core/station.h"

namespace seal::test {

class CountingRoad final : public station::StationRoad {
public:
    void start() override { ++started; }
    void stop() override { ++stopped; }
    void checkStatus(const station::TCommInfoRec&) override { ++statusChecks; }
    void recoverLostZ(const std::string&, int) override {}
    void reloadTextRules() override {}
    void settleBeforeZ(const station::EsdConversation&) override {}
    bool retryHeld(std::int64_t) override { return false; }
    station::ReleaseOutcome releaseHeld(std::int64_t, const std::string&, bool) override {
        return station::ReleaseOutcome::NotHeld;
    }

    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> statusChecks{0};
};

}  // namespace seal::test
