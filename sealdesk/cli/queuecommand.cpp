// sealdesk queue: what waits in the station's Request folder, how long it has
// waited and where the signing journal has it, the documents the journal
// holds for a person (why, since when, how many tries), and the documents the
// station could not sign, with their reasons; as text for a person or as one
// JSON document (--json) for monitoring. "queue retry|release" is heldcommand.cpp.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <optional>
#include <sstream>

#include "common/pubfunc.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/json/queuedocument.h"
#include "sealdesk/json/queuereport.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] queue [--json]\n"
    "       sealdesk [--home DIR] queue retry ID\n"
    "       sealdesk [--home DIR] queue release ID [--confirm-unsigned]\n"
    "  lists the command files waiting in the Request folder (oldest first) with\n"
    "  their command, age and journal state, the files refused by their names, the\n"
    "  documents the station holds for a person (journal ID, reason, since when,\n"
    "  tries), then the documents the station could not sign with their reasons\n"
    "  (--json: as one JSON document).\n"
    "  retry: the held document is tried again now (by the running station; without\n"
    "  one, at its next start). release: it is given up: answered \"1\" and its\n"
    "  invoice copied to Unsigned. A document that reached the ESD without its\n"
    "  signature being read back may be signed already: its release needs\n"
    "  --confirm-unsigned. One the ESD signed is never released: retry it.\n";

// Gives the STATE column for a waiting command file. Waiting breaks out of the switch, so it
// shares the closing "waiting" with any stage value the switch does not name; Signing and Signed
// name the ESD the journal has the command at.
std::string stateText(const WaitingCommand& command) {
    switch (command.stage) {
        case WaitingStage::Waiting:
            break;
        case WaitingStage::Signing:
            return "at the ESD " + command.esdNo;
        case WaitingStage::Signed:
            return "signed by " + command.esdNo + ", being filed";
        case WaitingStage::Answering:
            return "answer being put in place";
    }
    return "waiting";
}

// Seconds since the epoch as local time in the strftime format.
std::string localTime(std::int64_t seconds, const char* format) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    // When the seconds cannot be turned into local time, the column shows "?" instead of stopping
    // the listing.
    if (::localtime_r(&when, &local) == nullptr) {
        return "?";
    }
    std::ostringstream text;
    text << std::put_time(&local, format);
    return text.str();
}

// Only exactly one attempt is singular: 0 gives "0 tries", 1 gives "1 try", 2 gives "2 tries".
std::string triesText(int attempts) { return std::to_string(attempts) + (attempts == 1 ? " try" : " tries"); }

std::string heldText(const TJournalEntry& entry) {
    return "entry " + std::to_string(entry.id) + " held since " + localTime(entry.heldSince, "%H:%M") + ", " +
           triesText(entry.attempts) + ": " + entry.heldReason;
}

// Picks the unit by size and truncates: 90 gives "90s", 125 gives "2m", 7199 gives "119m", 7200
// gives "2h". An unknown age gives "?".
std::string ageText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return "?";
    }
    if (*seconds < 120) {
        return std::to_string(*seconds) + "s";
    }
    return *seconds < 7200 ? std::to_string(*seconds / 60) + "m" : std::to_string(*seconds / 3600) + "h";
}

// The waiting table comes first and always prints, either as a header with rows or as a single "No
// command waits" line. The refused, held and not-signed sections follow only when they have
// entries.
void printText(const QueueReport& report) {
    if (report.commands.empty()) {
        std::cout << "No command waits in " << report.requestFolder << "\n";
    } else {
        // The header uses the same widths as the rows below. %-40s pads but does not cut, so a
        // longer file name pushes the later columns of its row to the right.
        std::printf("%-40s  %-7s  %-6s  %s\n", "COMMAND FILE", "COMMAND", "AGE", "STATE");
        for (const auto& command : report.commands) {
            const std::string name = std::filesystem::path(command.path).filename().string();
            // A waiting command that the journal also holds gets the held details after its stage,
            // joined by "; ".
            const std::string state = stateText(command) + (command.held ? "; " + heldText(*command.held) : "");
            std::printf("%-40s  %-7s  %-6s  %s\n", name.c_str(), command.verb.c_str(),
                        ageText(command.ageSeconds).c_str(), state.c_str());
        }
    }
    if (!report.refused.empty()) {
        std::cout << "Refused (" << report.refused.size() << "), left in the Request folder:\n";
        for (const auto& command : report.refused) {
            std::cout << "  " << ControlsEscaped(command.file) << "  " << command.reason << "\n";
        }
    }
    if (!report.held.empty()) {
        std::cout << "Held (" << report.held.size() << "), for a person (sealdesk queue retry|release ID):\n";
        std::printf("  %-6s  %-40s  %-12s  %-16s  %-9s  %s\n", "ID", "COMMAND FILE", "ESD", "SINCE", "TRIES",
                    "REASON");
        for (const auto& entry : report.held) {
            const std::string name = std::filesystem::path(entry.command).filename().string();
            // The ID is cast to long long so it matches %lld whatever integer type the journal
            // uses for it.
            std::printf("  %-6lld  %-40s  %-12s  %-16s  %-9s  %s\n", static_cast<long long>(entry.id), name.c_str(),
                        entry.esdNo.c_str(), localTime(entry.heldSince, "%Y-%m-%d %H:%M").c_str(),
                        triesText(entry.attempts).c_str(), entry.heldReason.c_str());
        }
    }
    if (!report.notSigned.empty()) {
        std::cout << "Not signed (" << report.notSigned.size() << "):\n";
        for (const auto& row : report.notSigned) {
            std::cout << "  " << row.dt << "  " << row.docName << "  " << row.reason << "\n";
        }
    }
}

}  // namespace

// A leading positional argument chooses retry or release, which are carried out by
// QueueHeldCommand with the remaining arguments. Any other positional word is a usage error, and
// with none the listing is shown.
int QueueCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    if (const auto action = args.takeIfAny()) {
        if (*action != "retry" && *action != "release") {
            throw UsageError("unknown queue action '" + *action + "' (see sealdesk queue --help)");
        }
        return QueueHeldCommand(home, *action, std::move(args));
    }
    const bool asJson = args.flag("--json");
    // --json is taken before finish ends the reading of arguments, and that comes before the
    // station data is opened.
    args.finish();
    // The opened station data is a temporary that lives only until the end of this statement, so
    // the report must hold copies, not references into it.
    const QueueReport report = GatherQueueReport(home, *OpenStationData(home));
    if (asJson) {
        // The JSON form is one line, flushed so that a script reading the pipe gets it at once.
        std::cout << JsonLine(QueueDocument(report)) << std::flush;
    } else {
        printText(report);
    }
    return kExitDone;
}

}  // namespace seal::station::cli
