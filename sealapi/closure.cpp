/*
 * Closes an ESD's fiscal day, files its records and uploads them. CloseDay checks the settings,
 * the registry entry and the output path, completes the open day and has the device write its Z
 * report. It then parses the report's first line, files the C, D and S records through fileDay,
 * and finally calls SendPendingSFiles. That function uploads every closed day after the registry's
 * last-sent number and moves lastZSend forward with each day accepted. RefeedDay signs the current
 * day's A files again, appends the new signatures to their B files and closes the day.
 */
#include "sealapi/closure.h"

#include <filesystem>
#include <optional>
#include <thread>

#include "common/blanks.h"
#include "common/pubfunc.h"
#include "common/erulefiles.h"
#include "common/signaturerec.h"
#include "common/tempfile.h"
#include "common/uploadreply.h"
#include "common/uihooks.h"
#include "platform/datetime.h"
#include "platform/filesearch.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "sealapi/devicecall.h"
#include "sealapi/deviceservices.h"
#include "sealapi/lostdata.h"
#include "sealapi/signing.h"
#include "sealapi/upload.h"

namespace seal {
namespace {

// CloseDay's own results for a Z report whose output holds no parsable record, and for day files
// that could not be written.
constexpr int kCloseNoZRecord = -2;
constexpr int kCloseNoSFile = -3;
// Slept on the library clock before each refeed signing and before the closing CloseDay.
constexpr std::chrono::milliseconds kRefeedPause{50};

// An unreadable file gives an empty line. The text is cut at the first CR or LF and trimmed, so "
// abc \r\nrest" gives "abc".
std::string firstLine(const std::string& file) {
    const std::string text = readFileBytes(file).value_or(std::string());
    return std::string(TrimBlanks(std::string_view(text).substr(0, text.find_first_of("\r\n"))));
}

// Where the Z report's text goes: the caller's file, or a file of this call
// in the temporary folder when the caller named none.
class ZReportOutput {
public:
    // A name that is only blanks counts as none and gets a temporary file.
    explicit ZReportOutput(std::string_view given) : given_(TrimBlanks(given)) {
        if (given_.empty()) {
            temporary_.emplace("ZReport");
        }
    }

    // The reference points into this object and holds only while it lives.
    const std::string& path() const { return temporary_ ? temporary_->path() : given_; }

private:
    std::string given_;
    std::optional<TempFile> temporary_;
};

// C and D in both trees, then S built in the record tree and copied to the
// backup. C and D go to both trees first: an S file that cannot be built must
// not cost the backup the record of a Z report the ESD has already issued.
int fileDay(const EsdSerial& serial, const ZRecord& z, const LibrarySettings& settings) {
    // The record tree comes first, then the backup. A failure in either returns before any S file
    // is tried.
    for (const auto* root : {&settings.abcFolder, &settings.abcBackupFolder}) {
        const auto folder = ZFolder(*root, serial, z.zno);
        if (!folder || !WriteDayRecords(*folder, serial, z)) {
            LogLine("Z report " + z.zno + ": C and D files could not be written");
            return kCloseNoSFile;
        }
    }
    const auto folder = ZFolder(settings.abcFolder, serial, z.zno);
    const auto name = DayFileName(RecordKind::S, serial, z.zDateTime, z.zno);
    if (!folder || !name || !BuildSFile(*folder, serial, z.zno, z.dLine, *folder + *name)) {
        LogLine("Z report " + z.zno + ": the S file could not be built");
        return kCloseNoSFile;
    }
    // The result of the copy is not checked; the day counts as filed once the S file exists in the
    // record tree.
    CopyToBackup(*folder + *name, settings.abcFolder, settings.abcBackupFolder);
    return 0;
}

void setLastSent(const EsdSerial& serial, int zNo) {
    Registry().Update(serial, [&](TCommInfoRec& entry) { entry.lastZSend = static_cast<std::uint32_t>(zNo); });
}

// The upload record for day z: its S file, or one rebuilt from the ESD.
std::optional<TSRptRec> uploadOfDay(const EsdSerial& serial, int zNo, const LibrarySettings& settings) {
    // The folder and the file search take the day as its FourDigits text. The last upload file
    // found is used, and the day is rebuilt from the ESD when there is no folder or no file.
    const std::string zno = FourDigits(zNo);
    const auto folder = ZFolder(settings.abcFolder, serial, zno);
    if (folder) {
        const auto files = FindRecordFiles(*folder, RecordSearch::SUpload, serial, zno);
        if (!files.empty()) {
            return PrepareUpload(serial, zno, files.back());
        }
    }
    return RebuildDay(serial, zNo, settings);
}

// A missing file starts from empty text. CRLF is added only when the existing text does not
// already end in a newline, and the whole file is rewritten.
bool appendSignatureLine(const std::string& bFile, const std::string& line) {
    std::string text = readFileBytes(bFile).value_or(std::string());
    if (!text.empty() && text.back() != '\n') {
        text += "\r\n";
    }
    return writeFileReplacing(bFile, text + RecordLine(line));
}

// Expects a name ending in "_a.txt" and swaps those six characters for the suffix, so "x_a.txt"
// becomes "x_e.txt".
std::string replacedSuffix(const std::string& aFile, std::string_view suffix) {
    return aFile.substr(0, aFile.size() - std::string_view("_a.txt").size()) + std::string(suffix);
}

}  // namespace

// Days after lastSent up to the one before the open day are sent: with lastSent 40 and open day
// 43, that is 41 and 42. Each accepted day is stored at once, so a later failure keeps earlier
// progress. The function returns true when nothing was pending.
bool SendPendingSFiles(const EsdSerial& serial, int lastSent) {
    const auto entry = Registry().Find(serial);
    if (!entry) {
        return false;
    }
    std::string status;
    if (EsdStatusText(serial, status) != 0 || !OpenDayOf(status)) {
        LogLine("Sending S files: the ESD status could not be read");
        return false;
    }
    const int lastClosed = *OpenDayOf(status) - 1;
    const LibrarySettings settings = CurrentSettings();
    for (int z = lastSent + 1; z <= lastClosed; ++z) {
        auto record = uploadOfDay(entry->EsdNo, z, settings);
        if (!record) {
            LogLine("Sending S files: no S file for Z " + std::to_string(z));
            return false;
        }
        if (UploadSFile(*record, *entry, settings)) {
            record->Status = "Send OK";
            setLastSent(entry->EsdNo, z);
            continue;
        }
        const ReplyVerdict verdict = ClassifyReply(record->Reply);
        // The server holds the days up to n already. An n that would send this
        // day again cannot move the walk on: stopping is the only way not to loop.
        if (verdict.kind == ReplyKind::AlreadyHeld && *verdict.heldUpTo >= z) {
            record->Status = "Send OK";
            setLastSent(entry->EsdNo, *verdict.heldUpTo);
            // After the loop's increment the walk resumes after the held day: at z 41 with days
            // held up to 42, lastSent becomes 42 and the next z is 43.
            z = *verdict.heldUpTo;
            continue;
        }
        // Any other refusal stops the walk, and the later days stay unsent.
        record->Status = verdict.kind == ReplyKind::KeyError ? "Aes Key error" : "Unknown";
        LogLine("Sending S files: Z " + record->ZNo + " not accepted: " + record->Reply);
        return false;
    }
    return true;
}

int CloseDay(const EsdSerial& serial, const std::string& outFile) {
    const LibrarySettings settings = CurrentSettings();
    if (!settings.RecordFoldersUsable()) {
        return kResultNoRecordFolders;
    }
    const auto entry = Registry().Find(serial);
    if (!entry) {
        return kResultUnknownSerial;
    }
    const ZReportOutput output(outFile);
    // The serial's text becomes a folder name, so it must be one path component.
    if (!isSafePathComponent(serial.text()) || !mayWriteFile(output.path())) {
        return kResultNoReply;
    }
    int failedDocument = 0;
    // A failure that names no failed document does not stop the Z report.
    if (CompleteOpenDay(serial, settings, &failedDocument) != 0 && failedDocument != 0) {
        GetUiHooks()->inform("not found B file!", kInfoCaption, std::chrono::milliseconds(0));
        return kResultNoReply;
    }
    if (ZReportToFile(serial, output.path()) != 0) {
        return kResultZFailed;
    }
    const std::string line = firstLine(output.path());
    const auto z = ParseZRecord(line);
    if (!z) {
        LogLine("Z report: the output holds no Z record: " + line);
        return kCloseNoZRecord;
    }
    if (const int filed = fileDay(serial, *z, settings); filed != 0) {
        return filed;
    }
    // The Z report is already issued and filed here, so a failed upload gives 1 rather than an
    // error code.
    return SendPendingSFiles(serial, static_cast<int>(entry->lastZSend)) ? 0 : 1;
}

int RefeedDay(const EsdSerial& serial) {
    const LibrarySettings settings = CurrentSettings();
    if (!settings.RecordFoldersUsable()) {
        return kResultNoRecordFolders;
    }
    if (!Registry().Contains(serial)) {
        return kResultUnknownSerial;
    }
    if (CallDevice(serial, [](auto& client) { return client.SetRefeed(); }) != 0) {
        return kResultRefused;
    }
    std::string status;
    if (EsdStatusText(serial, status) != 0 || status.size() < 16) {
        return kResultNoReply;
    }
    // Characters 12 to 15 of the status text name the Z folder, which is why a status shorter than
    // 16 is refused.
    const auto folder = ZFolder(settings.abcFolder, serial, status.substr(12, 4));
    const auto aFiles = folder ? findFiles(*folder, "*_a.txt") : std::vector<std::filesystem::path>{};
    if (aFiles.empty()) {
        // With no A files to sign again, the day is still closed, but the result reports no reply.
        CloseDay(serial, "");
        return kResultNoReply;
    }
    for (const auto& path : aFiles) {
        LibraryClock().sleepFor(kRefeedPause);
        const std::string aFile = path.string();
        // The filed E record has 23 fields; the ESD signs the 22-field form.
        TeFileRec eRecord;
        const TempFile eWork("Refeed");
        const bool eReady =
            ReadEFile(replacedSuffix(aFile, "_e.txt"), true, eRecord) && WriteEFile(eRecord, eWork.path(), false);
        std::string output;
        const int signedAgain = eReady ? SignWithRetries(serial, aFile, eWork.path(), false, output) : kResultNoReply;
        // A file that cannot be signed again is logged and skipped; the remaining files still go
        // through.
        if (signedAgain != 0) {
            LogLine("Refeed: " + aFile + " could not be signed again");
            continue;
        }
        // An output without a parsable signature leaves the B file unchanged.
        if (const auto signature = ParseSignature(output, settings.decimalSeparator)) {
            appendSignatureLine(replacedSuffix(aFile, "_b.txt"), signature->signatureLine);
        }
    }
    LibraryClock().sleepFor(kRefeedPause);
    // The Z report goes to a temporary file, and CloseDay's result does not change the 0 returned.
    CloseDay(serial, "");
    return 0;
}

}  // namespace seal
