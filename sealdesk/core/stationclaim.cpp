#include "sealdesk/core/stationclaim.h"

#include <algorithm>
#include <iostream>
#include <thread>

#include "sealdesk/core/heldrequest.h"

namespace seal::station {

namespace {

constexpr std::chrono::milliseconds kClaimRetry{500};
// A holder that does not answer may just have ended; a few more tries tell.
constexpr int kSilentTries = 3;
// Requests kept for a station that is starting; anyone on the machine may
// send them, so they are not kept without bound.
constexpr std::size_t kMostWaitingRequests = 64;
// A request quoted in the log is cut here: anyone on the machine may send one.
constexpr std::size_t kQuotedRequest = 80;

// The request as the log may show it: printable bytes only, and not too many.
std::string quoted(std::string request) {
    if (request.size() > kQuotedRequest) {
        request.resize(kQuotedRequest);
    }
    std::replace_if(
        request.begin(), request.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; }, '?');
    return "\"" + request + "\"";
}

void actOnHeld(Station& station, const HeldRequest& request) {
    const std::string entry = std::to_string(request.id);
    if (request.kind == HeldRequest::Kind::Retry) {
        if (!station.retryHeld(request.id)) {
            station.post(event::LogLine{"Retry of entry " + entry + " asked: no held document has that ID."});
        }
        return;
    }
    const ReleaseOutcome outcome = station.releaseHeld(request.id, request.user, request.confirmed);
    if (outcome != ReleaseOutcome::Released) {
        // The road records a release itself; a refusal is said here, for the person who asked.
        station.post(event::LogLine{"Release asked by " + request.user + ": " + ReleaseOutcomeText(outcome, request.id)});
    }
}

// The station's notices, one per line, each a line of its own whatever it holds.
std::string noticeLines(const Station& station) {
    std::string lines;
    for (std::string notice : station.notices()) {
        std::replace_if(
            notice.begin(), notice.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        lines += notice + "\n";
    }
    return lines;
}

// A request of a later process: "show", "reload", "status" (answered with
// the station's notices), a held document's retry or release.
std::string handleRequest(Station& station, const std::string& request) {
    if (request == kStatusRequest) {
        return noticeLines(station);
    }
    if (request == "show") {
        station.post(event::ShowStation{});
    } else if (request == "reload") {
        station.reload();
    } else if (const auto held = ParseHeldRequest(request)) {
        actOnHeld(station, *held);
    } else {
        station.post(event::LogLine{"Request ignored, not understood: " + quoted(request)});
    }
    return {};
}

}  // namespace

void StationClaim::setRunning(Station* station) {
    std::vector<std::string> waiting;
    {
        const std::lock_guard lock(mutex_);
        running_ = station;
        ended_ = ended_ || station == nullptr;
        waiting.swap(waiting_);
    }
    if (station != nullptr) {
        for (const auto& request : waiting) {
            handleRequest(*station, request);
        }
    }
}

std::string StationClaim::take(const std::string& request) {
    Station* station = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (running_ == nullptr) {
            if (!ended_ && waiting_.size() < kMostWaitingRequests) {
                waiting_.push_back(request);
            }
            return {};
        }
        station = running_;
    }
    return handleRequest(*station, request);
}

bool StationClaim::sleepBetweenTries(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
    return true;
}

std::unique_ptr<StationClaim> StationClaim::claim(const std::string& home, int& exitCode, const RetryWait& wait) {
    std::unique_ptr<StationClaim> held(new StationClaim);
    const auto claimHome = [&home, claim = held.get()] {
        return InstanceClaim::claim(home, [claim](const std::string& request) {
            return claim->take(request);
        });
    };
    int silentHolders = 0;
    bool toldWaiting = false;
    while (!(held->claim_ = claimHome())) {
        const auto holder = sendInstanceRequest(home, "show");
        if (holder == kStationReply) {
            std::cout << "A station already runs for " << home << "; it was asked to show itself.\n";
            exitCode = kClaimEnded;
            return nullptr;
        }
        if (holder == kJobReply && !toldWaiting) {
            std::cout << "A report job holds " << home << "; the station starts when it ends.\n" << std::flush;
            toldWaiting = true;
        }
        if (!holder && ++silentHolders > kSilentTries) {
            std::cerr << "sealdesk: the station home " << home << " is in use and its holder does not answer\n";
            exitCode = kClaimHolderSilent;
            return nullptr;
        }
        if (!wait(kClaimRetry)) {
            exitCode = kClaimEnded;
            return nullptr;
        }
    }
    exitCode = kClaimEnded;
    return held;
}

}  // namespace seal::station
