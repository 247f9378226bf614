// sealdesk run (and sealdesk --headless): the station itself, without a
// display, until SIGTERM or SIGINT. A second start for the same home asks the
// running station to show itself and ends; one that finds a report job
// holding the home waits for the job to end.

#include <atomic>
#include <chrono>
#include <iostream>

#include "platform/instance.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/documents/documentroad.h"
#include "tools/cli/commandline.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] --headless\n"
    "  runs the station without a display until SIGTERM or SIGINT; log lines go to\n"
    "  standard output and to the home's Log folder. Questions a person would answer\n"
    "  are answered by [Headless] ProceedWithoutEsd, Confirm48h and SetLastZ in\n"
    "  sealdesk.ini. A second start for the same home asks the running station to\n"
    "  show itself and ends; while a report job (sealdesk report, srpt) holds the\n"
    "  home, the station waits for it to end.\n";

constexpr std::chrono::milliseconds kClaimRetry{500};

}  // namespace

int RunStationCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    args.finish();

    // Blocked before any thread starts, so only the wait below takes them.
    seal::cli::TerminationSignals signals;
    std::atomic<Station*> running{nullptr};
    const auto claimHome = [&home, &running] {
        return InstanceClaim::claim(home, [&running](const std::string& request) {
            Station* station = running.load();
            if (station == nullptr) {
                return;
            }
            if (request == "show") {
                station->post(kMsgShowStation, {});
            } else if (request == "reload") {
                station->reload();
            }
        });
    };
    // A report job holds the home only while it runs: the station waits for
    // it. A station holding it is asked to show itself instead.
    int silentHolders = 0;
    bool toldWaiting = false;
    auto claim = claimHome();
    while (!claim) {
        const auto holder = sendInstanceRequest(home, "show");
        if (holder == kStationReply) {
            std::cout << "A station already runs for " << home << "; it was asked to show itself.\n";
            return kExitDone;
        }
        if (holder == kJobReply && !toldWaiting) {
            std::cout << "A report job holds " << home << "; the station starts when it ends.\n" << std::flush;
            toldWaiting = true;
        }
        // No answer: the holder may just have ended; a few more tries tell.
        if (!holder && ++silentHolders > 3) {
            std::cerr << "sealdesk: the station home " << home << " is in use and its holder does not answer\n";
            return kExitFailed;
        }
        if (signals.waitFor(kClaimRetry)) {
            return kExitDone;
        }
        claim = claimHome();
    }

    const TConfigRec config = ReadConfig(home);
    HeadlessView view(HeadlessAnswers{config.headless.ProceedWithoutEsd, config.headless.Confirm48h,
                                      config.headless.SetLastZ},
                      stdout);
    Station station(StationOptions{.home = home, .view = &view});
    DocumentRoad road(station);
    station.setDocumentHooks(road.Hooks());
    station.start();
    running = &station;
    signals.wait();
    running = nullptr;
    station.shutdown(true);
    return kExitDone;
}

}  // namespace seal::station::cli
