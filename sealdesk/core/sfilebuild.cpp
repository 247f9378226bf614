#include "sealdesk/core/sfilebuild.h"

#include <charconv>
#include <filesystem>
#include <set>
#include <vector>

#include "common/erule.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/files.h"

namespace seal::station {
namespace {

std::string firstLine(const std::string& bytes) {
    auto line = bytes.substr(0, bytes.find('\n'));
    if (line.ends_with('\r')) {
        line.pop_back();
    }
    return line;
}

// The daily registration number of a 23-field E line; nothing for any other line.
std::optional<int> dailyNumber(const std::string& line) {
    TeFileRec record;
    if (!ParseELine(line, true, record)) {
        return std::nullopt;
    }
    int number = 0;
    const auto& text = record.dailyRegNo;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

TSFileBuild failed(std::string error) {
    LogLine("BuildSFile: " + error);
    return {false, std::move(error)};
}

}  // namespace

TSFileBuild BuildSFileFromEFiles(const std::string& abcFolder, const std::string& serial, const std::string& zNo,
                                 const std::string& dLine, const std::string& sFile, const FileReader& read) {
    std::error_code existsError;
    if (std::filesystem::exists(sFile, existsError)) {
        return {true, {}};
    }
    const auto esd = EsdSerial::AsGiven(serial);
    const auto zFolder = ZFolder(abcFolder, esd, zNo);
    if (!zFolder) {
        return failed("not a serial and Z number: " + serial + " " + zNo);
    }
    std::set<int> seen;
    std::vector<std::string> eLines;
    for (const auto& eFile : FindRecordFiles(*zFolder, RecordSearch::DayE, esd, zNo)) {
        const auto bytes = read(eFile);
        if (!bytes) {
            return failed("cannot read " + eFile);
        }
        const auto line = firstLine(*bytes);
        const auto number = dailyNumber(line);
        if (!number) {
            // A number is never made up for it: the line stays out of the S file.
            LogLine("BuildSFile: left out, not an E record: " + eFile);
            continue;
        }
        if (seen.insert(*number).second) {
            eLines.push_back(line);
        }
    }
    std::filesystem::create_directories(std::filesystem::path(sFile).parent_path(), existsError);
    // Written beside and linked in: a reader never sees half an S file, and
    // one that appeared meanwhile is kept.
    if (!writeFileExclusive(sFile, SFileContent(eLines, dLine)) && !std::filesystem::exists(sFile, existsError)) {
        return failed("cannot write " + sFile);
    }
    return {true, {}};
}

}  // namespace seal::station
