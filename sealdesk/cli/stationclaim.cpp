/*
 * Claims the station home for this process and returns the holder, or null when another process
 * holds it. While held, requests from later invocations ("show", "reload") go to the running
 * station, and are dropped while none is set. When the claim fails, the holder is asked to show
 * itself: exit done if it answers, failed if not.
 */
#include "sealdesk/cli/stationclaim.h"

#include <iostream>

#include "sealdesk/cli/commands.h"
#include "sealdesk/core/stationmessages.h"

namespace seal::station::cli {

std::unique_ptr<StationClaim> StationClaim::claim(const std::string& home, int& exitCode) {
    std::unique_ptr<StationClaim> held(new StationClaim);
    // The handler keeps a raw pointer to the holder, so it reads running_ through the object that
    // is returned to the caller.
    held->claim_ = InstanceClaim::claim(home, [claim = held.get()](const std::string& request) {
        Station* station = claim->running_.load();
        if (station == nullptr) {
            return;
        }
        if (request == "show") {
            station->post(kMsgShowStation, {});
        } else if (request == "reload") {
            station->reload();
        }
    });
    if (held->claim_) {
        exitCode = kExitDone;
        return held;
    }
    if (sendInstanceRequest(home, "show")) {
        std::cout << "A station already runs for " << home << "; it was asked to show itself.\n";
        exitCode = kExitDone;
    } else {
        std::cerr << "sealdesk: the station home " << home << " is in use and its station does not answer\n";
        exitCode = kExitFailed;
    }
    return nullptr;
}

}  // namespace seal::station::cli
