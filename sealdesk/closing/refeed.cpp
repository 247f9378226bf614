/*
 * Re-feeds one ESD's open day. The ESD is switched into re-feed and its counters are read on one
 * conversation. Every A file in the folder of the current Z number is then signed again, with a
 * short-form E file written for each call. Each new signature line is appended to that document's
 * B file. The day is closed with IssueAndFileZReport, even when no A file was found.
 */
#include "sealdesk/closing/refeed.h"

#include <chrono>
#include <fstream>
#include <optional>

#include "common/erule.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "common/signaturerec.h"
#include "platform/files.h"
#include "platform/filesearch.h"
#include "sealdesk/device/esddevice.h"
#include "common/fileremover.h"
#include "sealdesk/core/texthelpers.h"
#include "sealdesk/closing/zfiling.h"

namespace seal::station {
namespace {

using namespace std::chrono_literals;

constexpr auto kFilePause = 50ms;

std::string withSuffix(const std::string& aFile, RecordKind kind) {
    const auto aSuffix = RecordSuffix(RecordKind::A);
    // Swaps the A suffix for kind's suffix; aFile is taken to end with the A suffix, whose length
    // is cut off.
    return aFile.substr(0, aFile.size() - aSuffix.size()) + std::string(RecordSuffix(kind));
}

// The ESD signs the short form of an E record; the filed E file holds the
// full one. A working file with the short form, or nothing when the filed
// record cannot be read.
std::optional<std::string> shortEFile(Station& station, const std::string& eFile) {
    const auto text = readFileBytes(eFile);
    TeFileRec record;
    // Only the first line of the filed E file is parsed, trimmed.
    if (!text || !ParseELine(Trimmed(text->substr(0, text->find('\n'))), true, record)) {
        return std::nullopt;
    }
    // The working file goes into the home's Temp folder under a fresh name.
    const std::string workFile = MakeTempName(station.home() + "Temp/", "refeed_");
    if (!writeFileReplacing(workFile, ShortELine(record))) {
        return std::nullopt;
    }
    return workFile;
}

// The ESD's signature of the document once more; the reply text, or nothing
// when the ESD refused, failed or stayed busy, or the E record is unreadable.
std::optional<std::string> signAgain(Station& station, const TCommInfoRec& esd, const std::string& aFile) {
    const auto eFile = shortEFile(station, withSuffix(aFile, RecordKind::E));
    if (!eFile) {
        return std::nullopt;
    }
    // The remover is kept alive across the sign call, which reads the working file.
    const FileRemover removeEFile(*eFile);
    TSignReply reply;
    {
        // Each document gets its own conversation, held only for the sign call.
        const auto talk = station.device().talk(esd);
        reply = station.device().sign(talk, aFile, *eFile, {});
    }
    if (reply.result == 0) {
        return reply.text;
    }
    // Result 1 gives up without a log line; any other non-zero result is logged with the reply
    // text.
    if (reply.result != 1) {
        LogLine(aFile + ": " + TextWith("sErrGetSignFail", reply.text));
    }
    return std::nullopt;
}

void appendLine(const std::string& file, const std::string& line) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    // Opened in append mode, so earlier signature lines in the B file are kept.
    out << RecordLine(line);
}

}  // namespace

RefeedOutcome RefeedEsd(Station& station, const std::string& serial, const RefeedProgress& progress) {
    const auto esd = FindStationEsd(station.config(), serial);
    // Stays -1 when the serial is not in the config, so an unknown ESD ends as CannotRefeed.
    int refeed = -1;
    std::optional<TEsdStatusReply> status;
    if (esd) {
        const auto talk = station.device().talk(*esd);
        refeed = station.device().setRefeed(talk);
        // The status is read only after re-feed was accepted, on the same conversation.
        if (refeed == 0) {
            status = station.device().status(talk);
        }
    }
    if (refeed != 0) {
        ShowStationMessage(station, Text("sCannotRefeed"));
        return RefeedOutcome::CannotRefeed;
    }
    // Counters are needed for the Z number that names the day's folder.
    if (!status || !status->counters) {
        ShowStationMessage(station, Text("sCannotGetEsdStatus"));
        return RefeedOutcome::NoStatus;
    }
    // Example: serial S1 with open Z number 7 gives abcFile + "S1/0007/".
    const std::string folder = station.config().abcFile + serial + "/" + FourDigits(status->counters->zNo) + "/";
    const auto aFiles = findFiles(folder, "*" + std::string(RecordSuffix(RecordKind::A)));
    if (aFiles.empty()) {
        ShowStationMessage(station, TextWith("sFetchAFileFail", folder));
    }
    const int total = static_cast<int>(aFiles.size());
    for (int done = 0; done < total; ++done) {
        // Pause before each document goes to the ESD.
        station.clock().sleepFor(kFilePause);
        const std::string aFile = aFiles[static_cast<std::size_t>(done)].string();
        // A refused document, or a reply with no parsable signature, leaves its B file untouched;
        // progress still counts it.
        if (const auto reply = signAgain(station, *esd, aFile)) {
            if (const auto signature = ParseSignature(*reply, '.')) {
                appendLine(withSuffix(aFile, RecordKind::B), signature->signatureLine);
            }
        }
        if (progress) {
            progress(done + 1, total);
        }
    }
    // A final pause before the Z report, only when documents were signed.
    if (total > 0) {
        station.clock().sleepFor(kFilePause);
    }
    return IssueAndFileZReport(station, serial) ? RefeedOutcome::Done : RefeedOutcome::ZNotIssued;
}

}  // namespace seal::station
