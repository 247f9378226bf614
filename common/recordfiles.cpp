/*
 * Names, writes, finds and checks the record files kept per ESD serial and Z number. The name
 * builders and searches pass each outside component through safe() first, and any refusal yields
 * nullopt, false or an empty list before the disk is touched. WriteDocumentRecords writes the
 * document records A, B and E, and WriteDayRecords writes the day records C and D. BuildSFile
 * later gathers the E lines of one Z number into its S file. SearchPattern and FindRecordFiles
 * locate these files again by wildcard for the validity checks.
 */
#include "common/recordfiles.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>

#include "common/blanks.h"
#include "common/erule.h"
#include "common/erulefiles.h"
#include "common/hexdigit.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "platform/filesearch.h"
#include "platform/paths.h"

namespace seal {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A single unsafe component rejects the whole name; an empty list passes.
bool safe(std::initializer_list<std::string_view> names) {
    for (const auto name : names) {
        if (!IsSafeRecordComponent(name)) {
            return false;
        }
    }
    return true;
}

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

std::optional<std::string> readFirstLine(const std::string& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(firstLine(*bytes));
}

std::size_t pieceCount(std::string_view line, std::string_view separator) {
    std::vector<std::string> pieces;
    SplitText(line, separator, pieces);
    return pieces.size();
}

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

std::string_view RecordSuffix(RecordKind kind) {
    switch (kind) {
        case RecordKind::A:
            return "_a.txt";
        case RecordKind::B:
            return "_b.txt";
        case RecordKind::C:
            return "_c.txt";
        case RecordKind::D:
            return "_d.txt";
        case RecordKind::E:
            return "_e.txt";
        case RecordKind::S:
            return "_s.txt";
    }
    // Reached only for a value outside the listed kinds, which gets an empty suffix.
    return {};
}

std::string FourDigits(int number) {
    char text[16];
    // The precision pads to at least four digits without cutting: 7 gives "0007", 12345 stays
    // "12345" and -7 gives "-0007".
    std::snprintf(text, sizeof text, "%.4d", number);
    return text;
}

std::optional<std::string> SerialFolder(const std::string& root, const EsdSerial& serial) {
    if (!safe({serial.text()})) {
        return std::nullopt;
    }
    return withTrailingSlash(root) + serial.text() + "/";
}

std::optional<std::string> ZFolder(const std::string& root, const EsdSerial& serial, std::string_view zno) {
    if (!safe({serial.text(), zno})) {
        return std::nullopt;
    }
    return withTrailingSlash(root) + serial.text() + "/" + std::string(zno) + "/";
}

std::optional<std::string> ProblemZFolder(const std::string& root, const EsdSerial& serial, std::string_view problem,
                                          std::string_view zno) {
    if (!safe({serial.text(), problem, zno})) {
        return std::nullopt;
    }
    return withTrailingSlash(root) + serial.text() + "/" + std::string(problem) + "/" + std::string(zno) + "/";
}

std::optional<std::string> DocumentFileName(RecordKind kind, const EsdSerial& serial, std::string_view date,
                                            std::string_view zno, std::string_view dailyNo) {
    if (kind != RecordKind::A && kind != RecordKind::B && kind != RecordKind::E) {
        return std::nullopt;
    }
    if (!safe({serial.text(), date, zno, dailyNo})) {
        return std::nullopt;
    }
    // The parts are joined with no separator in this order: serial, date, Z number, daily number,
    // then the kind's suffix such as "_a.txt".
    std::string name = serial.text();
    name.append(date).append(zno).append(dailyNo).append(RecordSuffix(kind));
    return name;
}

std::optional<std::string> DayFileName(RecordKind kind, const EsdSerial& serial, std::string_view zDateTime,
                                       std::string_view zno) {
    // Only the per-day kinds are accepted here, just as DocumentFileName accepts only the
    // per-document ones.
    if (kind != RecordKind::C && kind != RecordKind::D && kind != RecordKind::S) {
        return std::nullopt;
    }
    if (!safe({serial.text(), zDateTime, zno})) {
        return std::nullopt;
    }
    std::string name = serial.text();
    name.append(zDateTime).append(zno).append(RecordSuffix(kind));
    return name;
}

std::string RecordLine(std::string_view line) {
    std::string text(line);
    text.append(kLineEnd);
    return text;
}

std::string BFileContent(std::string_view signatureLine, std::string_view refeedLine) {
    std::string text = RecordLine(signatureLine);
    if (!refeedLine.empty()) {
        text += RecordLine(refeedLine);
    }
    return text;
}

std::string SFileContent(const std::vector<std::string>& eLines, std::string_view dLine) {
    std::string text;
    for (const auto& line : eLines) {
        text += RecordLine(line);
    }
    text += RecordLine(dLine);
    return text;
}

std::optional<ZRecord> ParseZRecord(std::string_view text) {
    text = firstLine(text);
    const auto slash = text.rfind('/');
    // The last slash on the first line splits the fields from a status of three hex byte pairs.
    // Fewer than six characters after the slash reject the line, and any characters beyond six are
    // ignored.
    if (slash == std::string_view::npos || text.size() - slash - 1 < 6) {
        return std::nullopt;
    }
    int bytes[3];
    for (int i = 0; i < 3; ++i) {
        const int high = HexDigitValue(text[slash + 1 + 2 * static_cast<std::size_t>(i)]);
        const int low = HexDigitValue(text[slash + 2 + 2 * static_cast<std::size_t>(i)]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = high * 16 + low;
    }
    std::vector<std::string> fields;
    SplitText(text.substr(0, slash), ";", fields);
    // The text before the slash is split on ';'. Fewer than five fields reject the record, and any
    // fields past the fifth are dropped.
    if (fields.size() < 5) {
        return std::nullopt;
    }
    char status[16];
    // Each byte is written as three decimal digits, so a status of "0A1F00" becomes "010 031 000".
    // The result is at most eleven characters, which fit the 16-byte buffer.
    std::snprintf(status, sizeof status, "%.3d %.3d %.3d", bytes[0], bytes[1], bytes[2]);
    return ZRecord{fields[0], fields[1], fields[2], fields[3], fields[4], status};
}

bool WriteDocumentRecords(const std::string& zFolder, const SignedDocument& doc) {
    const auto a = DocumentFileName(RecordKind::A, doc.serial, doc.date, doc.zno, doc.dailyNo);
    const auto b = DocumentFileName(RecordKind::B, doc.serial, doc.date, doc.zno, doc.dailyNo);
    const auto e = DocumentFileName(RecordKind::E, doc.serial, doc.date, doc.zno, doc.dailyNo);
    // All three names are checked before the folder is created, so an unsafe component leaves
    // nothing behind on disk.
    if (!a || !b || !e || !ForceFolder(zFolder)) {
        return false;
    }
    const std::string folder = withTrailingSlash(zFolder);
    // The document body is filed once; signing it again only renews B and E.
    const bool aFiled = writeFileExclusive(folder + *a, doc.body, kOwnerOnlyMode) || exists(folder + *a);
    const bool bFiled = writeFileReplacing(folder + *b, BFileContent(doc.signatureLine), kOwnerOnlyMode);
    const bool eFiled = writeFileReplacing(folder + *e, RecordLine(doc.eLine), kOwnerOnlyMode);
    // Each write is tried even when an earlier one failed; only the combined result shows whether
    // all three landed.
    return aFiled && bFiled && eFiled;
}

bool WriteDayRecords(const std::string& zFolder, const EsdSerial& serial, const ZRecord& z) {
    const auto c = DayFileName(RecordKind::C, serial, z.zDateTime, z.zno);
    const auto d = DayFileName(RecordKind::D, serial, z.zDateTime, z.zno);
    if (!c || !d || !ForceFolder(zFolder)) {
        return false;
    }
    const std::string folder = withTrailingSlash(zFolder);
    // C and D are replaced on every call, so the last Z record written under these names wins.
    const bool cFiled = writeFileReplacing(folder + *c, RecordLine(z.cLine), kOwnerOnlyMode);
    const bool dFiled = writeFileReplacing(folder + *d, RecordLine(z.dLine), kOwnerOnlyMode);
    return cFiled && dFiled;
}

bool CopyToBackup(const std::string& record, const std::string& abcRoot, const std::string& backupRoot) {
    const std::string root = withTrailingSlash(abcRoot);
    // The record must lie under abcRoot. Because the trailing slash is added first, a root of
    // "abc" does not match a record in "abcd/".
    if (root.empty() || backupRoot.empty() || !record.starts_with(root)) {
        return false;
    }
    const std::filesystem::path relative = std::filesystem::path(record.substr(root.size())).lexically_normal();
    // After normalisation, a remaining ".." or "." part could lead the target outside backupRoot,
    // so either one rejects the copy. For example, root/S1/Z1/x_a.txt is copied to
    // backupRoot/S1/Z1/x_a.txt.
    for (const auto& part : relative) {
        if (part == ".." || part == ".") {
            return false;
        }
    }
    const std::filesystem::path target = std::filesystem::path(withTrailingSlash(backupRoot)) / relative;
    if (!ForceFolder(target.parent_path().string())) {
        return false;
    }
    if (copyFile(record, target, true)) {
        return true;
    }
    // A copy already there is never replaced; when it holds the record's
    // bytes (a document filed again after its answer failed) the record is
    // backed up, and saying otherwise would blame the backup folder.
    const auto kept = readFileBytes(target);
    // The kept copy must be readable, and an unreadable record never equals it.
    return kept && kept == readFileBytes(record);
}

std::optional<std::string> SearchPattern(RecordSearch search, const EsdSerial& serial, std::string_view zno,
                                         std::string_view dailyNo) {
    const bool perDocument = search == RecordSearch::BOfDocument || search == RecordSearch::EOfDocument;
    // The daily number matters only to the two per-document searches; the other searches neither
    // check it nor use it.
    if (!safe({serial.text(), zno}) || (perDocument && !safe({dailyNo}))) {
        return std::nullopt;
    }
    std::string pattern = serial.text();
    switch (search) {
        case RecordSearch::BOfDocument:
            // Each pattern puts the serial first and "*" where the date or date-time stands.
            // SUpload instead uses ten "?", one per character, so it requires exactly ten
            // characters in that position.
            return pattern.append("*").append(zno).append(dailyNo).append("_b.txt");
        case RecordSearch::EOfDocument:
            return pattern.append("*").append(zno).append(dailyNo).append("_e.txt");
        case RecordSearch::DayE:
            // DayE leaves the daily number open, so one search lists the E records of every
            // document under the Z number.
            return pattern.append("*").append(zno).append("*_e.txt");
        case RecordSearch::C:
            return pattern.append("*").append(zno).append("_c.txt");
        case RecordSearch::D:
            return pattern.append("*").append(zno).append("_d.txt");
        case RecordSearch::S:
            return pattern.append("*").append(zno).append("_s.txt");
        case RecordSearch::SUpload:
            return pattern.append("??????????").append(zno).append("_s.txt");
    }
    return std::nullopt;
}

std::vector<std::string> FindRecordFiles(const std::string& zFolder, RecordSearch search, const EsdSerial& serial,
                                         std::string_view zno, std::string_view dailyNo) {
    const auto pattern = SearchPattern(search, serial, zno, dailyNo);
    if (!pattern) {
        return {};
    }
    return ListRecordFiles(zFolder, *pattern);
}

bool IsValidBFile(const std::string& path) {
    const auto line = readFirstLine(path);
    if (!line) {
        return false;
    }
    std::vector<std::string> pieces;
    SplitText(*line, " ", pieces);
    // A valid B line splits on single spaces into exactly five pieces, and its first piece must
    // not be blank. Doubled spaces add empty pieces and change the count.
    return pieces.size() == 5 && !TrimBlanks(pieces[0]).empty();
}

bool IsValidEFile(const std::string& path) {
    const auto line = readFirstLine(path);
    // Only the number of ';'-separated pieces on the first line is compared with the E record's
    // field count; the fields themselves are not checked.
    return line && pieceCount(*line, ";") == TeFileRec::kFieldCount;
}

bool HasValidBFile(const std::string& zFolder, const EsdSerial& serial, std::string_view zno,
                   std::string_view dailyNo) {
    const auto found = FindRecordFiles(zFolder, RecordSearch::BOfDocument, serial, zno, dailyNo);
    // Only the first file the search returns is checked, even when several files match.
    return !found.empty() && IsValidBFile(found.front());
}

bool HasValidEFile(const std::string& zFolder, const EsdSerial& serial, std::string_view zno,
                   std::string_view dailyNo) {
    const auto found = FindRecordFiles(zFolder, RecordSearch::EOfDocument, serial, zno, dailyNo);
    return !found.empty() && IsValidEFile(found.front());
}

bool DayZFilesComplete(const std::string& zFolder, const EsdSerial& serial, std::string_view zno) {
    for (const auto search : {RecordSearch::C, RecordSearch::D, RecordSearch::S}) {
        // Each of C, D and S needs at least one matching file; their contents are not read.
        if (FindRecordFiles(zFolder, search, serial, zno).empty()) {
            return false;
        }
    }
    return true;
}

bool BuildSFile(const std::string& zFolder, const EsdSerial& serial, std::string_view zno, std::string_view dLine,
                const std::string& sPath, const SBuildNotice& notice) {
    // An S file is never rebuilt: once one exists, it is kept as it is and counts as success.
    if (exists(sPath)) {
        return true;
    }
    if (!safe({serial.text(), zno})) {
        return false;
    }
    // Reports a skipped or unreadable E file as "path,position", where position is its index in
    // the search result. The report goes to the caller's notice, or to the log when there is none.
    const auto tell = [&notice](const std::string& path, std::size_t position) {
        const std::string message = path + "," + std::to_string(position);
        if (notice) {
            notice(message);
        } else {
            LogLine(message);
        }
    };
    std::vector<std::string> kept;
    std::set<int> dailyNumbers;
    const auto files = FindRecordFiles(zFolder, RecordSearch::DayE, serial, zno);
    for (std::size_t position = 0; position < files.size(); ++position) {
        const auto line = readFirstLine(files[position]);
        if (!line) {
            // A summary without this document would be sent to the tax server
            // and, as S files are never replaced, stay short for good.
            tell(files[position], position);
            return false;
        }
        // A line that is no E record has no daily number to file it under; it
        // stays out of the summary sent to the tax server.
        TeFileRec rec;
        const auto daily = ParseELine(*line, true, rec) ? ReadInteger(rec.dailyRegNo) : std::nullopt;
        if (!daily) {
            tell(files[position], position);
            continue;
        }
        // When daily numbers repeat, only the first line in search order is kept; later ones are
        // dropped without a report.
        if (dailyNumbers.insert(*daily).second) {
            kept.push_back(*line);
        }
    }
    const std::filesystem::path target(sPath);
    if (target.has_parent_path() && !ForceFolder(target.parent_path().string())) {
        return false;
    }
    // The exclusive write never replaces an S file that appeared meanwhile. Success is judged by
    // the file's presence afterwards, so a file written by someone else between the first check
    // and this write also counts.
    writeFileExclusive(sPath, SFileContent(kept, dLine), kOwnerOnlyMode);
    return exists(sPath);
}

}  // namespace seal
