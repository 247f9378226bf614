/*
 * The upload walk of one ESD: SendSFiles gets the last Z sent (asking the view when it is not
 * set), then for each Z after it up to the record's Z finds that day's upload record, sends it
 * with the ESD's AES key and clock, and acts on the server's answer. An accepted day moves last Z
 * sent to it, and an answer that the server already holds days moves the walk past them. A refused
 * key, another refusal or a day that cannot be found ends the walk with false. Progress goes to
 * the view under one task name, from 0 to the number of days.
 */
#include "sealdesk/closing/sfileupload.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <filesystem>
#include <optional>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "common/sendhttp.h"
#include "common/uploadreply.h"
#include "platform/datetime.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/config.h"
#include "sealdesk/device/esddevice.h"
#include "sealdesk/closing/lostz.h"
#include "sealdesk/closing/zdayfiles.h"

namespace seal::station {
namespace {

// A Status longer than kStatusLimit keeps its first kStatusCut characters plus "...": a
// 300-character text becomes 243 characters.
constexpr std::size_t kStatusLimit = 250;
constexpr std::size_t kStatusCut = 240;
constexpr const char* kProgressTask = "Send s File to GSIS";

// A log line and the same text as a tray balloon.
void notify(Station& station, const std::string& text) {
    LogLine(text);
    station.post(event::Balloon{text});
}

// The whole text must be a number: "0012" gives 12, while "", "12a" or " 12" give nothing.
std::optional<int> zNumber(const std::string& text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

// Last Z sent of the ESD; when it is not set, the number a person gives.
std::optional<int> lastZSent(Station& station, const std::string& serial) {
    // A stored number is used as it is, and the person is not asked.
    const int stored = ReadLastZSend(station.home(), serial);
    if (stored != kLastZNotSet) {
        return stored;
    }
    StationView& view = station.view();
    if (!view.askYesNo(Question::Other, "NEED TO SET THE Z NUMBER, SET NOW?", Text("sConfirm"))) {
        return std::nullopt;
    }
    // A refusal, no answer or a negative number gives nothing. A number that is given is stored,
    // so the next walk does not ask again.
    const auto given = view.askLastZSend(serial);
    if (!given || *given < 0) {
        return std::nullopt;
    }
    WriteLastZSend(station.home(), serial, *given);
    return *given;
}

// The upload record of day z: its SRpt row; else its S file on disk, sent
// without a row; else, or when that file is named without its date or the
// row's file is gone, the day rebuilt from the ESD. Nothing when the ESD
// could not give it back.
std::optional<TSRptRec> uploadOfDay(Station& station, const TCommInfoRec& esd, int z) {
    const std::string& serial = esd.EsdNo;
    // A row whose S file is no longer on disk does not search the folder. It goes straight to the
    // rebuild below.
    if (auto row = station.data().GetSRpt(serial, z)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(row->sFile, error)) {
            return row;
        }
    } else {
        const std::string zno = FourDigits(z);
        const auto esdSerial = EsdSerial::AsGiven(serial);
        const auto folder = ZFolder(station.config().abcFile, esdSerial, zno);
        const auto files = folder ? FindRecordFiles(*folder, RecordSearch::S, esdSerial, zno) : std::vector<std::string>{};
        // The length of a name with no date in it: serial, four-digit Z and S suffix. With an
        // 11-character serial such a name is 15 characters plus the suffix, and it is passed over.
        const std::size_t undatedName = serial.size() + zno.size() + RecordSuffix(RecordKind::S).size();
        if (!files.empty() && std::filesystem::path(files.back()).filename().string().size() != undatedName) {
            // A file found on disk without a row gets a new record: not sent, a fresh random IV
            // and the wall-clock time as its send time.
            TSRptRec record;
            record.EsdNo = serial;
            record.ZNo = zno;
            record.Status = Text("sNotSend");
            record.sFile = files.back();
            record.iv = RandomHex(16);
            record.sDt = formatDateTime(DateTimeFormat::Seconds12, station.clock().wallNow());
            return record;
        }
    }
    TSRptRec rebuilt;
    // GetLostZ fills rebuilt from the ESD; its failure ends the walk as DayMissing.
    if (!GetLostZ(station, esd, z, true, rebuilt)) {
        return std::nullopt;
    }
    return rebuilt;
}

bool upload(Station& station, const TCommInfoRec& esd, TSRptRec& record) {
    const TConfigRec config = station.config();
    SendSFileSetup setup;
    setup.host = UploadHost::Station;
    setup.url = config.GSISUrl;
    setup.aesKey = esd.aesKey;
    setup.tempFolder = station.home() + "Temp/";
    setup.syncClock = config.flgSyncDT;
    setup.post.clock = &station.clock();
    EsdDevice& device = station.device();
    // Both clock callbacks copy the ESD and hold its connection for each library call; a nonzero
    // result counts as failure. The device reference is used only while SendSFile runs here.
    setup.esdClock.read = [&device, esd]() -> std::optional<std::string> {
        std::array<char, SEALAPI_STATUS_BUFFER> buffer{};
        if (CallHoldingConnection(device, esd, [&] { return GetEsdDateTime(esd.EsdNo.c_str(), buffer.data()); }) != 0) {
            return std::nullopt;
        }
        return std::string(buffer.data());
    };
    setup.esdClock.set = [&device, esd](const std::string& clock) {
        return CallHoldingConnection(device, esd, [&] { return SetEsdDateTime(esd.EsdNo.c_str(), clock.c_str()); }) == 0;
    };
    return SendSFile(record, setup);
}

// Why the server did not take a day it answered (or did not answer) for.
UploadFailure failureOf(const TSRptRec& day, const ReplyVerdict& verdict) {
    // A refused key is KeyRefused; otherwise an empty reply counts as NoReply and any other reply
    // as Rejected.
    if (verdict.kind == ReplyKind::KeyError) {
        return UploadFailure::KeyRefused;
    }
    return day.Reply.empty() ? UploadFailure::NoReply : UploadFailure::Rejected;
}

}  // namespace

std::string UploadFailureStatus(const std::string& reply) {
    std::string status = reply + "(" + std::string(ServerMessage(reply)) + ")";
    if (status.size() > kStatusLimit) {
        status = status.substr(0, kStatusCut) + "...";
    }
    return status;
}

bool SendSFiles(Station& station, const TSRptRec& record) {
    const std::string& serial = record.EsdNo;
    StationMetrics& metrics = station.metrics();
    const auto lastSent = lastZSent(station, serial);
    if (!lastSent) {
        metrics.uploadFailed(serial, UploadFailure::NotConfigured);
        return false;
    }
    const TConfigRec config = station.config();
    const auto esd = FindStationEsd(config, serial);
    const auto lastZ = zNumber(record.ZNo);
    // The record's ZNo must parse completely, or nothing is sent.
    if (!esd || esd->aesKey.empty() || config.GSISUrl.empty() || !lastZ) {
        LogLine(serial + ": S files not sent: the ESD, its AES key or GSISUrl is not set");
        metrics.uploadFailed(serial, UploadFailure::NotConfigured);
        return false;
    }
    TDataMod& data = station.data();
    // With last Z sent 10 and ZNo 13, days 11, 12 and 13 are walked and total is 3. When ZNo is
    // not above last Z sent, total is 0, the loop does not run and the result is true.
    const int total = std::max(0, *lastZ - *lastSent);
    for (int z = *lastSent + 1; z <= *lastZ; ++z) {
        station.view().showProgress(kProgressTask, z - *lastSent - 1, total);
        try {
            auto day = uploadOfDay(station, *esd, z);
            if (!day) {
                metrics.uploadFailed(serial, UploadFailure::DayMissing);
                return false;
            }
            LogLine(Text("sSendsFileToGSISStart"));
            if (upload(station, *esd, *day)) {
                day->Status = Text("sSendOK");
                data.SetSRptStatus(*day);
                // Last Z sent moves after each accepted day, so a walk stopped later resumes after
                // it.
                WriteLastZSend(station.home(), serial, z);
                metrics.uploadAccepted(serial);
                notify(station, Text("sSendsFileToGSISOK"));
                LogLine(Text("sSendsFileToGSISEnd"));
                continue;
            }
            const ReplyVerdict verdict = ClassifyReply(day->Reply);
            // A server that claims to hold less than this day cannot move the
            // walk on: going back would send the same days round and round.
            if (verdict.kind == ReplyKind::AlreadyHeld && *verdict.heldUpTo >= z) {
                // For z 11 held up to 14, rows 11 to 14 are marked sent and last Z sent becomes
                // 14. Setting z to 14 lets ++z go on at 15, and the loop ends when 14 already
                // passes ZNo.
                data.MarkSRptRangeSent(serial, z, *verdict.heldUpTo);
                WriteLastZSend(station.home(), serial, *verdict.heldUpTo);
                metrics.uploadAccepted(serial);
                station.post(event::Balloon{Text("sZHasAlreadyBeenReceived")});
                LogLine(Text("sSendsFileToGSISEnd"));
                z = *verdict.heldUpTo;
                continue;
            }
            if (verdict.kind == ReplyKind::KeyError) {
                day->Status = Text("sAesKeyErr99");
                data.SetSRptStatus(*day);
                // A key error posts its Status as a balloon without a log line.
                station.post(event::Balloon{day->Status});
            } else {
                day->Status = UploadFailureStatus(day->Reply);
                data.SetSRptStatus(*day);
                notify(station, Text("sSendsFileToGSISFail"));
            }
            metrics.uploadFailed(serial, failureOf(*day, verdict));
            LogLine(Text("sSendsFileToGSISEnd"));
            // Last Z sent is not moved, so the next walk starts again at this z.
            return false;
        } catch (const std::exception& error) {
            LogLine(std::string("Error:") + error.what());
            metrics.uploadFailed(serial, UploadFailure::Failed);
        }
        LogLine(Text("sSendsFileToGSISEnd"));
    }
    // The bar is filled on a walk that went through every day.
    station.view().showProgress(kProgressTask, total, total);
    return true;
}

}  // namespace seal::station
