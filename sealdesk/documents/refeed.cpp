/*
 * Refeeding one ESD: the ESD is set to refeed, its status gives the open Z number, and that names
 * the day folder under the station's abcFile root. Every A record in that folder is signed again
 * against a short-form working copy of its E record, and each signature that parses is appended to
 * the matching B record. Progress is reported per file, whether or not its signing worked. At the
 * end a Z report is issued and filed. The outcome reflects only the refeed setup, the status read
 * and that Z report.
 */
#include "sealdesk/documents/refeed.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>

#include "common/erule.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "common/signaturerec.h"
#include "platform/files.h"
#include "platform/filesearch.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/deviceops.h"
#include "sealdesk/core/fileremover.h"
#include "sealdesk/core/texthelpers.h"
#include "sealdesk/documents/zfiling.h"

namespace seal::station {
namespace {

using namespace std::chrono_literals;

// Five calls with a busy wait after each, so an ESD that stays busy holds one file for up to about
// fifteen seconds.
constexpr int kSignAttempts = 5;
constexpr auto kBusyWait = 3000ms;
constexpr auto kFilePause = 50ms;
// The current Z number sits in characters 13-16 of the status reply.
constexpr std::size_t kZOffset = 12;
constexpr std::size_t kZLength = 4;

// Cuts the A suffix's length off the end and appends the other kind's suffix, so the name must end
// in the A suffix for the stem to stay whole.
std::string withSuffix(const std::string& aFile, RecordKind kind) {
    const auto aSuffix = RecordSuffix(RecordKind::A);
    return aFile.substr(0, aFile.size() - aSuffix.size()) + std::string(RecordSuffix(kind));
}

// The ESD signs the short form of an E record; the filed E file holds the
// full one. A working file with the short form, or nothing when the filed
// record cannot be read.
std::optional<std::string> shortEFile(Station& station, const std::string& eFile) {
    const auto text = readFileBytes(eFile);
    TeFileRec record;
    // Only the first line of the filed E record is parsed, after trimming.
    if (!text || !ParseELine(Trimmed(text->substr(0, text->find('\n'))), true, record)) {
        return std::nullopt;
    }
    std::string workFile;
    {
        // The temporary name is chosen under the station lock so two workers never get the same
        // working file.
        std::lock_guard lock(StationLock());
        workFile = MakeTempName(station.deviceContext().tempFolder, "refeed_");
    }
    if (!writeFileReplacing(workFile, ShortELine(record))) {
        return std::nullopt;
    }
    return workFile;
}

// The ESD's signature of the document once more; the reply text, or nothing
// when the ESD refused, failed or stayed busy, or the E record is unreadable.
std::optional<std::string> signAgain(Station& station, const std::string& serial, const std::string& aFile) {
    const auto eFile = shortEFile(station, withSuffix(aFile, RecordKind::E));
    if (!eFile) {
        return std::nullopt;
    }
    // Declared before the loop, so the one working E file serves every attempt and lives until
    // signAgain returns.
    const FileRemover removeEFile(*eFile);
    for (int attempt = 0; attempt < kSignAttempts; ++attempt) {
        char reply[SEALAPI_SIGN_BUFFER] = {};
        int result = 0;
        {
            std::lock_guard lock(StationLock());
            result = GetSign(serial.c_str(), aFile.c_str(), eFile->c_str(), 0, reply);
        }
        if (result == 0) {
            return std::string(reply);
        }
        // Any result other than 0 or 1 ends the attempts at once and is logged with the reply; 1
        // is waited out and retried.
        if (result != 1) {
            LogLine(aFile + ": " + TextWith("sErrGetSignFail", reply));
            return std::nullopt;
        }
        // The wait also follows the last attempt, before nothing is returned.
        station.clock().sleepFor(kBusyWait);
    }
    return std::nullopt;
}

void appendLine(const std::string& file, const std::string& line) {
    // Opened for append on every call, so signatures pile up in the B file in the order the A
    // files were found.
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << RecordLine(line);
}

}  // namespace

RefeedOutcome RefeedEsd(Station& station, const std::string& serial, const RefeedProgress& progress) {
    // If refeed mode cannot be set, nothing is signed and no Z report is issued.
    if (SetRefeed(serial.c_str()) != 0) {
        ShowStationMessage(station, Text("sCannotRefeed"));
        return RefeedOutcome::CannotRefeed;
    }
    std::string status;
    // The reply must reach character 16 for the Z number to be cut from it.
    if (FetchEsdStatus(station.deviceContext(), serial, status) != 0 || status.size() < kZOffset + kZLength) {
        ShowStationMessage(station, Text("sCannotGetEsdStatus"));
        return RefeedOutcome::NoStatus;
    }
    // For example, a status whose characters 13-16 read "0042" gives the folder abcFile + serial +
    // "/0042/".
    const std::string folder = station.config().abcFile + serial + "/" + status.substr(kZOffset, kZLength) + "/";
    const auto aFiles = findFiles(folder, "*" + std::string(RecordSuffix(RecordKind::A)));
    // An empty folder only shows a message; the Z report is still issued below.
    if (aFiles.empty()) {
        ShowStationMessage(station, TextWith("sFetchAFileFail", folder));
    }
    const int total = static_cast<int>(aFiles.size());
    for (int done = 0; done < total; ++done) {
        station.clock().sleepFor(kFilePause);
        const std::string aFile = aFiles[static_cast<std::size_t>(done)].string();
        // A file whose signing or parsing fails gets no B line and no message here, and the loop
        // goes on.
        if (const auto reply = signAgain(station, serial, aFile)) {
            if (const auto signature = ParseSignature(*reply, '.')) {
                appendLine(withSuffix(aFile, RecordKind::B), signature->signatureLine);
            }
        }
        // Called with the count done so far: with three files, 1/3, 2/3, then 3/3.
        if (progress) {
            progress(done + 1, total);
        }
    }
    if (total > 0) {
        station.clock().sleepFor(kFilePause);
    }
    return IssueAndFileZReport(station, serial) ? RefeedOutcome::Done : RefeedOutcome::ZNotIssued;
}

}  // namespace seal::station
