#pragma once

// One station per home, for every program that runs one (headless or with
// windows): the claim on the home, which hands the "show" and "reload"
// requests of later starts and of the administration commands, and a
// person's "retry" and "release" of a held document (heldrequest.h), to the
// running station; any other request is ignored with a log line. When another station holds the home, it is asked to show itself;
// a report job holds a home only while it runs, so a start waits for it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "sealdesk/core/station.h"

namespace seal::station {

// How a start that found the home held ends: the holder answered (or the
// wait was given up), or it did not answer.
inline constexpr int kClaimEnded = 0;
inline constexpr int kClaimHolderSilent = 1;

// The request that asks the running station for its notices
// (Station::notices), one per line after the reply line.
inline constexpr const char* kStatusRequest = "status";

class StationClaim {
public:
    // Waits the duration between two tries while a job holds the home; false
    // when the start should give up instead (a termination signal came).
    using RetryWait = std::function<bool(std::chrono::milliseconds)>;

    // The claim, or nothing when another station holds the home: that one was
    // asked to show itself and exitCode says how this start ends (0 when it
    // answered or the wait was given up, 1 when the holder did not answer),
    // with a line printed either way.
    static std::unique_ptr<StationClaim> claim(const std::string& home, int& exitCode,
                                               const RetryWait& wait = sleepBetweenTries);
    static bool sleepBetweenTries(std::chrono::milliseconds duration);

    // The station that takes the requests from now on; nullptr once it ends.
    // Requests that came while the station was starting are handed to it
    // now (a person's retry sent as the station starts is not lost).
    void setRunning(Station* station);

private:
    StationClaim() = default;

    // A request of a later process: handled by the running station, kept
    // for it while it starts, dropped once it ended.
    std::string take(const std::string& request);

    std::mutex mutex_;
    Station* running_ = nullptr;
    bool ended_ = false;
    std::vector<std::string> waiting_;  // came while the station started
    std::unique_ptr<InstanceClaim> claim_;
};

}  // namespace seal::station
