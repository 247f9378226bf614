#include "sealdesk/documents/answerwriter.h"

#include <filesystem>
#include <optional>
#include <sstream>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"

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
        const TFleetSummary fleet = esds.FleetSummary();
        const auto lines = ApplyFleetCode(Lines, esds.EsdCount(), hasExceptionEntries(fleet), fleet);
        // Exclusive: an answer the business program put back meanwhile is never replaced.
        if (writeFileExclusive(AnswerPath, answerBytes(lines))) {
            return true;
        }
        if (!fileExists(AnswerPath)) {
            return false;
        }
    }
}

}  // namespace seal::station
