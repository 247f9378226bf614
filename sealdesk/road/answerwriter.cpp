#include "sealdesk/road/answerwriter.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealdesk/road/answerfolder.h"

namespace seal::station {
namespace {

// The code of the last true rule; the order is the precedence.
std::optional<std::string> fleetCode(const TFleetSummary& fleet) {
    std::optional<std::string> code;
    if (fleet.anyOutOfPaper) {
        code = "3";
    }
    if (fleet.anyBlocked) {
        code = "4";
    }
    if (fleet.allInTrouble) {
        code = "5";
    }
    if (fleet.allOutOfPaper) {
        code = "6";
    }
    return code;
}

std::vector<std::string> blankSeparatedTokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::istringstream words(line);
    for (std::string token; words >> token;) {
        tokens.push_back(token);
    }
    return tokens;
}

// With no entry at all "every ESD out of paper" holds while "any ESD out of
// paper" does not; with at least one entry the first implies the second.
bool hasExceptionEntries(const TFleetSummary& fleet) { return fleet.anyOutOfPaper || !fleet.allOutOfPaper; }

std::string answerBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The lines as they go out: fleet code applied, each ended by CR LF.
std::string answerBytesFor(const std::vector<std::string>& lines, const EsdState& esds) {
    const TFleetSummary fleet = esds.FleetSummary();
    return answerBytes(ApplyFleetCode(lines, esds.EsdCount(), hasExceptionEntries(fleet), fleet));
}

}  // namespace

std::vector<std::string> ApplyFleetCode(std::vector<std::string> lines, int esdCount, bool anyException,
                                        const TFleetSummary& fleet) {
    if (esdCount <= 1 || !anyException || lines.empty()) {
        return lines;
    }
    const auto code = fleetCode(fleet);
    if (!code) {
        return lines;
    }
    const auto tokens = blankSeparatedTokens(lines.front());
    lines.front() = tokens.size() > 1 ? *code + " " + tokens[1] : *code;
    return lines;
}

bool WaitForFreeAnswer(const std::string& AnswerPath, Clock& clock, const std::stop_token& stop) {
    while (fileExists(AnswerPath)) {
        if (stop.stop_requested()) {
            return false;
        }
        LogLine(TextWith("sWaitFileExists", AnswerPath));
        clock.sleepFor(kAnswerWaitStep);
    }
    return !stop.stop_requested();
}

bool WriteAnswer(const std::vector<std::string>& Lines, const std::string& AnswerPath, const EsdState& esds,
                 Clock& clock, std::stop_token stop) {
    for (;;) {
        if (!WaitForFreeAnswer(AnswerPath, clock, stop)) {
            return false;
        }
        // Exclusive: an answer the business program put back meanwhile is never replaced.
        if (writeFileExclusive(AnswerPath, answerBytesFor(Lines, esds), kOwnerOnlyMode)) {
            NoteAnswerFolder(AnswerPath, true);
            return true;
        }
        if (!fileExists(AnswerPath)) {
            NoteAnswerFolder(AnswerPath, false);
            return false;
        }
    }
}

std::string StagedAnswerPath(const std::string& AnswerPath) {
    const std::filesystem::path answer(AnswerPath);
    const std::string kStaged = ".staged";
    // Bounded: the answer's own name may already be as long as a name can be.
    const std::string name = fitNamePart(answer.filename().string(), kMaxFileName - 1 - kStaged.size());
    return (answer.parent_path() / ("." + name + kStaged)).string();
}

bool StageAnswer(const std::vector<std::string>& Lines, const std::string& AnswerPath, const EsdState& esds,
                 Clock& clock, std::stop_token stop, AnswerReader reader) {
    const std::string staged = StagedAnswerPath(AnswerPath);
    // The staged name must be on disk before the journal says it is there.
    if (!WaitForFreeAnswer(AnswerPath, clock, stop)) {
        return false;
    }
    std::string bytes = answerBytesFor(Lines, esds);
    if (reader == AnswerReader::StationApi) {
        bytes += answerBytes({Lines.empty() ? std::string() : Lines.front()});
    }
    const bool written = writeFileReplacing(staged, bytes, kOwnerOnlyMode) &&
                         syncFolder(std::filesystem::path(staged).parent_path());
    NoteAnswerFolder(AnswerPath, written);
    return written;
}

bool PublishAnswer(const std::string& AnswerPath, Clock& clock, std::stop_token stop) {
    const std::string staged = StagedAnswerPath(AnswerPath);
    for (;;) {
        if (!WaitForFreeAnswer(AnswerPath, clock, stop)) {
            return false;
        }
        // Exclusive, as above: an answer put back meanwhile is never replaced.
        if (moveFileExclusive(staged, AnswerPath)) {
            NoteAnswerFolder(AnswerPath, true);
            return true;
        }
        if (!fileExists(AnswerPath)) {
            return false;
        }
    }
}

}  // namespace seal::station
