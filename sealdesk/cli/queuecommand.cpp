// sealdesk queue: what waits in the station's Request folder, how long it has
// waited and where the signing journal has it, and the documents the station
// could not sign, with their reasons.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>

#include "platform/filesearch.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/core/config.h"
#include "sealdesk/documents/commandfile.h"
#include "sealdesk/documents/commandnames.h"
#include "sealdesk/documents/signjournal.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] queue\n"
    "  lists the command files waiting in the Request folder (oldest first) with\n"
    "  their command, age and journal state, then the documents the station could\n"
    "  not sign with their reasons.\n";

std::string journalState(SignJournal& journal, const std::string& command) {
    const auto entry = journal.Find(command);
    if (!entry) {
        return "waiting";
    }
    switch (entry->state) {
        case JournalState::Signing:
            return "at the ESD " + entry->esdNo;
        case JournalState::Signed:
            return "signed by " + entry->esdNo + ", being filed";
        case JournalState::Answering:
            return "answer being put in place";
    }
    return "waiting";
}

std::string ageOf(const std::string& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return "?";
    }
    const long seconds = static_cast<long>(std::time(nullptr) - info.st_mtime);
    char text[32];
    if (seconds < 120) {
        std::snprintf(text, sizeof text, "%lds", seconds);
    } else if (seconds < 7200) {
        std::snprintf(text, sizeof text, "%ldm", seconds / 60);
    } else {
        std::snprintf(text, sizeof text, "%ldh", seconds / 3600);
    }
    return text;
}

}  // namespace

int QueueCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    args.finish();
    auto data = OpenStationData(home);
    const TCommandFolders folders = CommandFoldersFrom(ReadConfig(home));
    SignJournal journal(home);

    std::vector<std::pair<std::filesystem::file_time_type, TCommandRec>> commands;
    std::set<std::string> seen;  // a name under two prefixes (Command, CommandB) is one command
    for (const auto& triple : folders.triples) {
        for (const auto& file : findFiles(folders.RequestFolder, triple.Command + "*", true)) {
            const auto command = CommandRecFor(file.string(), folders);
            if (command && seen.insert(command->Path).second) {
                std::error_code error;
                commands.emplace_back(std::filesystem::last_write_time(file, error), *command);
            }
        }
    }
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (commands.empty()) {
        std::cout << "No command waits in " << folders.RequestFolder << "\n";
    } else {
        std::printf("%-40s  %-7s  %-6s  %s\n", "COMMAND FILE", "COMMAND", "AGE", "STATE");
        for (const auto& [time, command] : commands) {
            const std::string name = std::filesystem::path(command.Path).filename().string();
            const std::string verb = ReadCommandLine(command.Path).value_or("?");
            std::printf("%-40s  %-7s  %-6s  %s\n", name.c_str(), verb.c_str(), ageOf(command.Path).c_str(),
                        journalState(journal, command.Path).c_str());
        }
    }
    const auto unsignedRows = data->ListUnsigned();
    if (!unsignedRows.empty()) {
        std::cout << "Not signed (" << unsignedRows.size() << "):\n";
        for (const auto& row : unsignedRows) {
            std::cout << "  " << row.dt << "  " << row.docName << "  " << row.reason << "\n";
        }
    }
    return kExitDone;
}

}  // namespace seal::station::cli
