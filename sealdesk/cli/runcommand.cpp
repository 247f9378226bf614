// sealdesk run (and sealdesk --headless): the station itself, without a
// display, until SIGTERM or SIGINT. A second start for the same home asks the
// running station to show itself and ends.

#include <atomic>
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
    "  show itself and ends.\n";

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
    auto claim = InstanceClaim::claim(home, [&running](const std::string& request) {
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
    if (!claim) {
        if (sendInstanceRequest(home, "show")) {
            std::cout << "A station already runs for " << home << "; it was asked to show itself.\n";
            return kExitDone;
        }
        std::cerr << "sealdesk: the station home " << home << " is in use and its station does not answer\n";
        return kExitFailed;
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
