// sealdesk queue: what waits in the station's Request folder, how long it has
// waited and where the signing journal has it, and the documents the station
// could not sign, with their reasons; as text for a person or as one JSON
// document (--json) for monitoring.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

#include "platform/filesearch.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/jsonwriter.h"
#include "sealdesk/core/config.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/commandnames.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] queue [--json]\n"
    "  lists the command files waiting in the Request folder (oldest first) with\n"
    "  their command, age and journal state, then the documents the station could\n"
    "  not sign with their reasons (--json: as one JSON document).\n";

// Where the journal has a waiting command; Waiting when it has no entry.
enum class Stage { Waiting, Signing, Signed, Answering };

struct WaitingCommand {
    std::string path;
    std::string verb;  // the command line; "?" when unreadable
    std::optional<std::int64_t> ageSeconds;  // since the file was last written
    Stage stage = Stage::Waiting;
    std::string esdNo;  // the journal's ESD, when it has one
};

struct QueueReport {
    std::string requestFolder;
    std::vector<WaitingCommand> commands;  // oldest first
    std::vector<TUnsignedRow> notSigned;
};

using FileTime = std::filesystem::file_time_type;

// Seconds since the file was written; nothing when its time could not be read.
std::optional<std::int64_t> ageOf(FileTime written) {
    if (written == FileTime::min()) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(FileTime::clock::now() - written).count();
}

WaitingCommand describe(SignJournal& journal, const TCommandRec& command, FileTime written) {
    WaitingCommand waiting;
    waiting.path = command.Path;
    waiting.verb = ReadCommandLine(command.Path).value_or("?");
    waiting.ageSeconds = ageOf(written);
    if (const auto entry = journal.Find(command.Path)) {
        waiting.esdNo = entry->esdNo;
        switch (entry->state) {
            case JournalState::Signing:
                waiting.stage = Stage::Signing;
                break;
            case JournalState::Signed:
                waiting.stage = Stage::Signed;
                break;
            case JournalState::Answering:
                waiting.stage = Stage::Answering;
                break;
        }
    }
    return waiting;
}

QueueReport gather(const std::string& home) {
    auto data = OpenStationData(home);
    const TCommandFolders folders = CommandFoldersFrom(ReadConfig(home));
    SignJournal journal(home);

    std::vector<std::pair<FileTime, TCommandRec>> found;
    std::set<std::string> seen;  // a name under two prefixes (Command, CommandB) is one command
    for (const auto& triple : folders.triples) {
        for (const auto& file : findFiles(folders.RequestFolder, triple.Command + "*", true)) {
            const auto command = CommandRecFor(file.string(), folders);
            if (command && seen.insert(command->Path).second) {
                std::error_code error;  // an unreadable time gives FileTime::min()
                found.emplace_back(std::filesystem::last_write_time(file, error), *command);
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QueueReport report{folders.RequestFolder, {}, data->ListUnsigned()};
    for (const auto& [written, command] : found) {
        report.commands.push_back(describe(journal, command, written));
    }
    return report;
}

std::string stateText(const WaitingCommand& command) {
    switch (command.stage) {
        case Stage::Waiting:
            break;
        case Stage::Signing:
            return "at the ESD " + command.esdNo;
        case Stage::Signed:
            return "signed by " + command.esdNo + ", being filed";
        case Stage::Answering:
            return "answer being put in place";
    }
    return "waiting";
}

std::string ageText(const std::optional<std::int64_t>& seconds) {
    if (!seconds) {
        return "?";
    }
    if (*seconds < 120) {
        return std::to_string(*seconds) + "s";
    }
    return *seconds < 7200 ? std::to_string(*seconds / 60) + "m" : std::to_string(*seconds / 3600) + "h";
}

void printText(const QueueReport& report) {
    if (report.commands.empty()) {
        std::cout << "No command waits in " << report.requestFolder << "\n";
    } else {
        std::printf("%-40s  %-7s  %-6s  %s\n", "COMMAND FILE", "COMMAND", "AGE", "STATE");
        for (const auto& command : report.commands) {
            const std::string name = std::filesystem::path(command.path).filename().string();
            std::printf("%-40s  %-7s  %-6s  %s\n", name.c_str(), command.verb.c_str(),
                        ageText(command.ageSeconds).c_str(), stateText(command).c_str());
        }
    }
    if (!report.notSigned.empty()) {
        std::cout << "Not signed (" << report.notSigned.size() << "):\n";
        for (const auto& row : report.notSigned) {
            std::cout << "  " << row.dt << "  " << row.docName << "  " << row.reason << "\n";
        }
    }
}

void printJson(const QueueReport& report) {
    static constexpr const char* kStageNames[] = {"waiting", "signing", "signed", "answering"};
    JsonWriter json(std::cout);
    json.beginObject();
    json.member("requestFolder", report.requestFolder);
    json.key("commands");
    json.beginArray();
    for (const auto& command : report.commands) {
        json.beginObject();
        json.member("file", std::filesystem::path(command.path).filename().string());
        json.member("command", command.verb);
        json.member("ageSeconds", command.ageSeconds);
        json.member("state", kStageNames[static_cast<int>(command.stage)]);
        json.member("esdNo", command.stage == Stage::Waiting ? std::nullopt : std::optional(command.esdNo));
        json.endObject();
    }
    json.endArray();
    json.key("notSigned");
    json.beginArray();
    for (const auto& row : report.notSigned) {
        json.beginObject();
        json.member("dt", row.dt);
        json.member("docName", row.docName);
        json.member("reason", row.reason);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    json.finish();
}

}  // namespace

int QueueCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const bool asJson = args.flag("--json");
    args.finish();
    const QueueReport report = gather(home);
    asJson ? printJson(report) : printText(report);
    return kExitDone;
}

}  // namespace seal::station::cli
