#include "sealdesk/core/stationclaim.h"

#include <iostream>
#include <thread>


namespace seal::station {

namespace {

constexpr std::chrono::milliseconds kClaimRetry{500};
// A holder that does not answer may just have ended; a few more tries tell.
constexpr int kSilentTries = 3;

}  // namespace

bool StationClaim::sleepBetweenTries(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
    return true;
}

std::unique_ptr<StationClaim> StationClaim::claim(const std::string& home, int& exitCode, const RetryWait& wait) {
    std::unique_ptr<StationClaim> held(new StationClaim);
    const auto claimHome = [&home, claim = held.get()] {
        return InstanceClaim::claim(home, [claim](const std::string& request) {
            Station* station = claim->running_.load();
            if (station == nullptr) {
                return;
            }
            if (request == "show") {
                station->post(event::ShowStation{});
            } else if (request == "reload") {
                station->reload();
            }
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
