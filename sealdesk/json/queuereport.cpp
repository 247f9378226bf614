/*
 * Builds the queue report from the home. The configuration gives the Request folder and the
 * command prefixes. Each file found under a prefix either becomes a command record or is refused
 * with the reason its name gives. Accepted files are sorted by last write time, then each is
 * looked up in the signing journal by describe, which uses ageOf for its age. Held entries and
 * unsigned rows go in as Held and ListUnsigned return them.
 */
#include "sealdesk/json/queuereport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include "platform/filesearch.h"
#include "sealdesk/core/config.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/commandnames.h"

namespace seal::station {
namespace {

using FileTime = std::filesystem::file_time_type;

// Seconds since the file was written; nothing when its time could not be read.
std::optional<std::int64_t> ageOf(FileTime written) {
    // On failure the error-code overload of last_write_time returns file_time_type::min(), so
    // min() here means the time is unknown, not that the file is very old.
    if (written == FileTime::min()) {
        return std::nullopt;
    }
    // duration_cast truncates toward zero, so a file written 90.9 seconds ago gives 90.
    return std::chrono::duration_cast<std::chrono::seconds>(FileTime::clock::now() - written).count();
}

WaitingCommand describe(SignJournal& journal, const TCommandRec& command, FileTime written) {
    WaitingCommand waiting;
    waiting.path = command.Path;
    // When ReadCommandLine gives nothing the verb becomes "?" and the command is still listed.
    waiting.verb = ReadCommandLine(command.Path).value_or("?");
    waiting.ageSeconds = ageOf(written);
    // Looked up by path; a file the journal does not know keeps stage Waiting with no ESD and no
    // id.
    if (const auto entry = journal.Find(command.Path)) {
        waiting.esdNo = entry->esdNo;
        waiting.journalId = entry->id;
        // An entry counts as held only when it carries a held reason; the whole entry is kept so
        // the document can show it.
        if (!entry->heldReason.empty()) {
            waiting.held = entry;
        }
        // Any journal state not named below leaves the stage at Waiting.
        switch (entry->state) {
            case JournalState::Signing:
                waiting.stage = WaitingStage::Signing;
                break;
            case JournalState::Signed:
                waiting.stage = WaitingStage::Signed;
                break;
            case JournalState::Answering:
                waiting.stage = WaitingStage::Answering;
                break;
        }
    }
    return waiting;
}

}  // namespace

QueueReport GatherQueueReport(const std::string& home, TDataMod& data) {
    const TCommandFolders folders = CommandFoldersFrom(ReadConfig(home));
    SignJournal journal(home);

    std::vector<std::pair<FileTime, TCommandRec>> found;
    std::set<std::string> seen;  // a name under two prefixes (Command, CommandB) is one command
    std::vector<RefusedCommand> refused;
    for (const auto& triple : folders.triples) {
        for (const auto& file : findFiles(folders.RequestFolder, triple.Command + "*", true)) {
            // The first prefix to reach a path claims it: with prefixes Command and CommandB, a
            // file CommandB1 matches both "Command*" and "CommandB*" but is reported once.
            if (!seen.insert(file.string()).second) {
                continue;
            }
            // A name CommandRecFor rejects goes to refused with CommandNameProblem's reason, or
            // with an empty reason when it gives none; it is never timed or looked up.
            const auto command = CommandRecFor(file.string(), folders);
            if (!command) {
                refused.push_back({file.filename().string(), CommandNameProblem(file.string(), folders).value_or("")});
                continue;
            }
            std::error_code error;  // an unreadable time gives FileTime::min()
            found.emplace_back(std::filesystem::last_write_time(file, error), *command);
        }
    }
    // Files whose time was unreadable carry min() and sort first. std::sort is not stable, so
    // files with equal times may come in any order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QueueReport report{folders.RequestFolder, {}, std::move(refused), journal.Held(), data.ListUnsigned()};
    for (const auto& [written, command] : found) {
        report.commands.push_back(describe(journal, command, written));
    }
    return report;
}

}  // namespace seal::station
