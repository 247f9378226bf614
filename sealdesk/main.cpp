// sealdesk: the fiscal signing station.
//
//   sealdesk [--home DIR]                    the station with its windows (sealdesk-gui)
//   sealdesk [--home DIR] --headless         the station without a display
//   sealdesk [--home DIR] SUBCOMMAND ...      administration (see --help)
//
// The home is DIR, else $SEALDESK_HOME, else ~/.local/share/sealdesk/.

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/windowlaunch.h"
#include "sealdesk/core/startcheck.h"
#include "sealdesk/device/esdregistration.h"

namespace {

using seal::station::cli::Args;

// Printed for --help or -h before any subcommand. Lists the same twelve subcommand names that
// dispatch accepts.
constexpr const char* kUsage =
    "usage: sealdesk [--home DIR]               the station with its windows\n"
    "       sealdesk [--home DIR] --headless    the station without a display\n"
    "       sealdesk [--home DIR] SUBCOMMAND [ARGUMENTS] (each has --help)\n"
    "       sealdesk --version\n"
    "subcommands:\n"
    "  esd       list, add, remove, test the ESDs; write their options\n"
    "  config    read or write one setting of sealdesk.ini\n"
    "  status    every ESD's reachability, status and counters\n"
    "  backup    copy the station's data into a folder\n"
    "  restore   copy it back from a folder\n"
    "  drop      hand an invoice to the running station and print its answer\n"
    "  queue     the commands waiting in the Request folder, and the unsigned documents\n"
    "  ereport   one ESD's E records with their totals per Z, on screen or as .csv/.xlsx\n"
    "  finreport one ESD's financial report; --print-on-esd prints it on the ESD\n"
    "  report    issue a Z, X, lost-Z, fiscal or reprint report on the ESDs\n"
    "  srpt      list and send the S reports, get lost days back, set the next Z to send\n"
    "  api       the bearer token of the station's HTTP API\n"
    "The home holds the station's settings, database, records and logs: DIR, else\n"
    "$SEALDESK_HOME, else ~/.local/share/sealdesk/.\n";

// Names are compared exactly and case-sensitively. Each handler gets the home and the words after
// the subcommand, and its return value becomes the process exit code.
int dispatch(const std::string& home, const std::string& command, Args args) {
    using namespace seal::station::cli;
    if (command == "esd") {
        return EsdCommand(home, std::move(args));
    }
    if (command == "config") {
        return ConfigCommand(home, std::move(args));
    }
    if (command == "status") {
        return StatusCommand(home, std::move(args));
    }
    if (command == "backup") {
        return BackupCommand(home, std::move(args));
    }
    if (command == "restore") {
        return RestoreCommand(home, std::move(args));
    }
    if (command == "drop") {
        return DropCommand(home, std::move(args));
    }
    if (command == "queue") {
        return QueueCommand(home, std::move(args));
    }
    if (command == "ereport") {
        return EReportCommand(home, std::move(args));
    }
    if (command == "finreport") {
        return FinReportCommand(home, std::move(args));
    }
    if (command == "report") {
        return ReportCommand(home, std::move(args));
    }
    if (command == "srpt") {
        return SRptCommand(home, std::move(args));
    }
    if (command == "api") {
        return ApiCommand(home, std::move(args));
    }
    // A UsageError, so main prints it and exits with kExitUsage.
    throw UsageError("unknown subcommand '" + command + "' (see sealdesk --help)");
}

}  // namespace

int main(int argc, char** argv) {
    seal::station::KeepLibraryWindowsAway();
    using namespace seal::station::cli;
    std::optional<std::string> homeOption;
    bool headless = false;
    std::string command;
    std::vector<std::string> rest;
    try {
        // Options count only until the first word that is not an option. That word is the
        // subcommand, and every later word, options included, goes to rest. So "sealdesk queue
        // --home X" hands --home to queue rather than choosing the home.
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (!command.empty()) {
                rest.push_back(arg);
            } else if (arg == "--home") {
                // Takes the next word as the folder; a missing or empty one is a usage error.
                if (++i == argc || std::string(argv[i]).empty()) {
                    throw UsageError("--home needs a folder");
                }
                homeOption = argv[i];
            } else if (arg == "--headless") {
                headless = true;
            } else if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return kExitDone;
            } else if (arg == "--version") {
                std::cout << "sealdesk " << SEALDESK_VERSION << "\n";
                return kExitDone;
            } else if (arg.rfind("--", 0) == 0) {
                throw UsageError("unknown option '" + arg + "' (see sealdesk --help)");
            } else {
                command = arg;
            }
        }
        // The home is resolved only after every option has been read, whether the station or a
        // subcommand runs next.
        const std::string home = seal::stationHome(homeOption);
        if (command.empty()) {
            // --headless given together with a subcommand is accepted and ignored.
            if (!headless) {
                bool found = false;
                // found tells whether this build has a windowed station; only then is
                // RunWithWindows's result the exit code.
                const int failed = RunWithWindows(home, found);
                if (found) {
                    return failed;
                }
                std::cerr << "sealdesk: this build has no windows; the station runs headless\n";
            }
            // rest is always empty here, because words are collected only after a subcommand.
            return RunStationCommand(home, Args(std::move(rest)));
        }
        return dispatch(home, command, Args(std::move(rest)));
    } catch (const UsageError& error) {
        std::cerr << "sealdesk: " << error.what() << "\n";
        return kExitUsage;
    } catch (const seal::station::ConfigurationFault& error) {
        std::cerr << "sealdesk: " << error.what() << "\n";
        return kExitConfiguration;
    } catch (const std::exception& error) {
        std::cerr << "sealdesk: " << error.what() << "\n";
        return kExitFailed;
    }
}
