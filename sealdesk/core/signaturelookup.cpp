/*
 * Looks up signatures by reading the record tree's files, never by asking an ESD. For each ESD,
 * FindSlipSignatures walks the serial's subfolders in sorted order and their B files. It returns
 * the first file whose first line carries the number as its third space-separated field.
 * SlipSignatureMessage and WriteSlipSignatureReport turn those results into one message or a
 * report file. ZSignatureMessages finds a Z number's S file per ESD and reports its last non-empty
 * line.
 */
#include "sealdesk/core/signaturelookup.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/files.h"
#include "platform/filesearch.h"

namespace seal::station {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCrLf = "\r\n";
// serial (11) + date-time (10) + Z (4) + "_s.txt": the name of a closed day's S file.
constexpr std::size_t kClosedDayNameLength = 28;

// Splits at LF and strips one CR from each line; an unreadable file gives no lines. For example,
// "x\r\n\r\n" gives "x" and "".
std::vector<std::string> fileLines(const fs::path& file) {
    std::vector<std::string> lines;
    const auto bytes = readFileBytes(file);
    if (!bytes) {
        return lines;
    }
    std::size_t start = 0;
    while (start < bytes->size()) {
        std::size_t end = bytes->find('\n', start);
        if (end == std::string::npos) {
            end = bytes->size();
        }
        std::string line = bytes->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// The third field at single spaces read as a number; 0 when there is none or it is no number.
int signatureNumber(const std::string& line) {
    std::vector<std::string> fields;
    SplitText(line, " ", fields);
    if (fields.size() < 3) {
        return 0;
    }
    int number = 0;
    const auto& field = fields[2];
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    return error == std::errc() && end == field.data() + field.size() ? number : 0;
}

// An error ends the listing, keeping the folders gathered so far. Sorting makes the search go in
// name order.
std::vector<fs::path> subFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) {
            folders.push_back(it->path());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::optional<TFoundSlip> findInEsd(const std::string& abcFolder, const std::string& serial, int number) {
    // The serial is appended to abcFolder as text, so abcFolder must already end with a separator.
    // The search stops at the first match.
    for (const auto& folder : subFolders(abcFolder + serial)) {
        for (const auto& file : findFiles(folder, "*" + std::string(RecordSuffix(RecordKind::B)))) {
            const auto lines = fileLines(file);
            if (!lines.empty() && signatureNumber(lines.front()) == number) {
                return TFoundSlip{file.string(), lines.front()};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Gives at most one slip per ESD; an ESD without a match adds nothing.
std::vector<TFoundSlip> FindSlipSignatures(const std::string& abcFolder, const EsdList& esds, int number) {
    std::vector<TFoundSlip> found;
    for (const auto& esd : esds) {
        if (auto slip = findInEsd(abcFolder, esd.EsdNo, number)) {
            found.push_back(std::move(*slip));
        }
    }
    return found;
}

std::string SlipSignatureMessage(const std::vector<TFoundSlip>& found) {
    if (found.empty()) {
        return Text("sNotFound");
    }
    if (found.size() == 1) {
        return Text("sFoundInFile") + found.front().path + kCrLf + found.front().firstLine;
    }
    // With two or more files the message is empty, and the caller writes the report instead.
    return {};
}

std::string WriteSlipSignatureReport(const std::string& home, const std::vector<TFoundSlip>& found) {
    std::string report;
    for (const auto& slip : found) {
        report += Text("sFoundInFile") + slip.path + kCrLf;
        report += Text("sContentCap") + slip.firstLine + kCrLf;
    }
    const auto path = MakeLogFileName(home, "GetSlipSign", ".txt");
    // The report is written in one exclusive write; a failure throws and returns no path.
    if (!writeFileExclusive(path, report)) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::vector<std::string> ZSignatureMessages(const std::string& abcFolder, const EsdList& esds, int zNo) {
    std::vector<std::string> messages;
    const auto zText = FourDigits(zNo);
    for (const auto& esd : esds) {
        // Only the ESD's folder for this Z number is searched, for names starting with the serial
        // and ending in the Z text plus the S suffix.
        const auto files = findFiles(abcFolder + esd.EsdNo + "/" + zText,
                                     esd.EsdNo + "*" + zText + std::string(RecordSuffix(RecordKind::S)));
        if (files.empty()) {
            messages.push_back(Text("sNotFound"));
        } else if (files.front().filename().string().size() < kClosedDayNameLength) {
            messages.push_back(Text("sZRptNotIssue"));
        } else {
            const auto lines = fileLines(files.front());
            // A file ended by a line break has an empty piece after its last line.
            const auto last =
                std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) { return !line.empty(); });
            messages.push_back(Text("sFoundInFile") + files.front().string() + kCrLf +
                               (last == lines.rend() ? std::string() : *last));
        }
    }
    return messages;
}

}  // namespace seal::station
