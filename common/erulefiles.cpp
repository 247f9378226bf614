/*
 * Reads and writes E-record files and works out the folders and numbers around them. ReadEFile
 * parses only a file's first line through ParseELine, and WriteEFile replaces a file with one line
 * form. NextZFolder and NextDailyNo scan the folder tree, turn folder names and dailyRegNo fields
 * into integers with ReadInteger, and keep the highest found. ListSubFolders and ListRecordFiles
 * supply the folders and matching files they scan.
 */
#include "common/erulefiles.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/files.h"
#include "platform/filesearch.h"
#include "platform/paths.h"

namespace seal {
namespace {

// Cuts at the first CR or LF. A text with neither is returned whole.
std::string_view firstLine(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string withoutTrailingSlash(std::string text) {
    // Stops at one character, so '/' alone survives.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool IsSafeRecordComponent(std::string_view name) {
    // Wildcard characters are refused too, because these names go into file search patterns such
    // as esdNo*zno*_e.txt.
    return isSafePathComponent(name) && name.find_first_of("*?") == std::string_view::npos;
}

std::optional<int> ReadInteger(std::string_view text) {
    // from_chars accepts no '+', so one is stripped here. '+-5', '', '+', text with blanks or
    // trailing characters, and values outside int range all fail.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) {
        text.remove_prefix(1);
    }
    if (text.empty() || (plus && text.front() == '-')) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

bool ReadEFile(const std::string& path, bool full, TeFileRec& rec) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        return false;
    }
    return ParseELine(firstLine(*bytes), full, rec);
}

bool WriteEFile(const TeFileRec& rec, const std::string& path, bool full) {
    return writeFileReplacing(path, full ? FullELine(rec) : ShortELine(rec));
}

std::string NextZFolder(const std::string& dir) {
    // Starts at 1 and counts non-integer names as 1, so the result is the highest numbered
    // sub-folder, or '0001' when there is none. '%.4d' pads to four digits: 7 gives '0007'.
    int highest = 1;
    for (const auto& folder : ListSubFolders(dir)) {
        const std::string name = std::filesystem::path(withoutTrailingSlash(folder)).filename().string();
        highest = std::max(highest, ReadInteger(name).value_or(1));
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.4d", highest);
    return text;
}

int NextDailyNo(const std::string& dir, const std::string& esdNo, const std::string& zno) {
    if (!IsSafeRecordComponent(esdNo) || !IsSafeRecordComponent(zno)) {
        throw std::invalid_argument("NextDailyNo: serial or Z number is not a record name: " + esdNo + " " + zno);
    }
    const std::string folder = withTrailingSlash(dir) + zno + "/";
    int highest = 0;
    for (const auto& file : ListRecordFiles(folder, esdNo + "*" + zno + "*_e.txt")) {
        TeFileRec rec;
        // A file that cannot be read, or whose dailyRegNo is not an integer, counts as number 1.
        int daily = 1;
        if (ReadEFile(file, true, rec)) {
            daily = ReadInteger(rec.dailyRegNo).value_or(1);
        }
        highest = std::max(highest, daily);
    }
    // Example: files numbered 3 and 5 give 6. No files, or none numbered above zero, give 1.
    return highest == 0 ? 1 : highest + 1;
}

std::vector<std::string> ListSubFolders(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    // A folder that cannot be opened yields an empty list, and entries whose type cannot be read
    // are skipped.
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return found;
    }
    for (const auto& entry : it) {
        std::error_code statError;
        if (entry.is_directory(statError) && !statError) {
            found.push_back(withTrailingSlash(entry.path().string()));
        }
    }
    // Sorted by path text, so the folders come in the same order on every run.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> ListRecordFiles(const std::string& folder, std::string_view pattern) {
    std::vector<std::string> found;
    for (const auto& file : findFiles(folder, pattern)) {
        found.push_back(file.string());
    }
    return found;
}

std::string RelativeRecordFolder(const std::string& folder, const std::string& root, const std::string& esdNo) {
    const std::string prefix = withTrailingSlash(root) + esdNo + "/";
    std::string relative = folder;
    // A folder outside root/esdNo/ is returned as given, with only its trailing slashes removed.
    // Under root '/r' and serial 'S', '/r/S/0003/' gives '0003'.
    if (relative.starts_with(prefix)) {
        relative.erase(0, prefix.size());
    }
    while (!relative.empty() && relative.back() == '/') {
        relative.pop_back();
    }
    return relative;
}

}  // namespace seal
