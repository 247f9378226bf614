// sealdesk run (and sealdesk --headless): the station itself, without a
// display, until SIGTERM or SIGINT. A second start for the same home asks the
// running station to show itself and ends; one that finds a report job
// holding the home waits for the job to end.

#include <chrono>
#include <iostream>
#include <system_error>

#include "sealdesk/cli/commands.h"
#include "sealdesk/core/stationclaim.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/api/apiserver.h"
#include "sealdesk/road/documentroad.h"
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

}  // namespace

int RunStationCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    args.finish();

    // Blocked before any thread starts, so only the wait below takes them.
    seal::cli::TerminationSignals signals;
    int exitCode = kExitDone;
    const auto claim = StationClaim::claim(
        home, exitCode, [&signals](std::chrono::milliseconds duration) { return !signals.waitFor(duration); });
    if (!claim) {
        return exitCode;
    }

    const TConfigRec config = ReadConfig(home);
    HeadlessView view(HeadlessAnswers{config.headless.ProceedWithoutEsd, config.headless.Confirm48h,
                                      config.headless.SetLastZ},
                      stdout);
    Station station(StationOptions{.home = home, .view = &view});
    const DocumentRoad road(station);
    try {
        station.start();
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::resource_unavailable_try_again) {
            throw;
        }
        std::cerr << "sealdesk: the station cannot start its threads (" << error.what() << "): lower [General] "
                  << "THDCOUNT (" << station.threadCount() << " document workers per TCP ESD) or raise the "
                  << "limit of processes (ulimit -u)\n";
        return kExitFailed;
    }
    auto api = seal::api::StartApiServer(station);
    claim->setRunning(&station);
    signals.wait();
    claim->setRunning(nullptr);
    api.reset();
    station.shutdown(true);
    return kExitDone;
}

}  // namespace seal::station::cli
