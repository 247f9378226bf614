/*
 * Runs report actions over the chosen ESDs or SRpt rows and counts each one as done or failed in a
 * summary. Progress is shown before and after each item. IssueReport sends each ESD to its report
 * type: the daily Z is issued by the library and then filed, a lost Z is fetched back from the
 * ESD, and the other reports are printed on the ESD. A daily Z that cannot be filed stops the run.
 * Lost-day checks pause the station's activity timer for their whole length.
 */
#include "sealdesk/closing/reportactions.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/config.h"
#include "sealdesk/device/esddevice.h"
#include "common/fileremover.h"
#include "sealdesk/closing/lostz.h"
#include "sealdesk/closing/sfileupload.h"
#include "sealdesk/closing/zfiling.h"

namespace seal::station {
namespace {

// PrintZReportEx: the Z was issued and filed by the library, its upload failed.
constexpr int kIssuedNotSent = 1;

// StopAll ends an IssueReport run after the current ESD.
enum class Outcome { Done, Failed, StopAll };

// The conditional yields a reference to one of the two counters, which is then incremented.
void tally(TActionSummary& summary, bool done) { ++(done ? summary.done : summary.failed); }

// A run over several ESDs or rows shows which one it works on and how many
// are behind it; the upload walk and the lost-day retrieval of one ESD show
// their own steps in between.
void showRunProgress(Station& station, const std::string& current, std::size_t done, std::size_t total) {
    station.view().showProgress(current, static_cast<int>(done), static_cast<int>(total));
}

// Switched off for the length of a run, on again on every way out.
class ActivityTimerPause {
public:
    // Switched off when made and on again when destroyed; copying is forbidden, so the timer is
    // switched back on only once.
    explicit ActivityTimerPause(Station& station) : station_(station) { station_.enableActivityTimer(false); }
    ~ActivityTimerPause() { station_.enableActivityTimer(true); }
    ActivityTimerPause(const ActivityTimerPause&) = delete;
    ActivityTimerPause& operator=(const ActivityTimerPause&) = delete;

private:
    Station& station_;
};

Outcome zDaily(Station& station, const TCommInfoRec& esd) {
    const std::string workFile = ZReportWorkFile(station);
    // The work file is removed on every return from this function.
    const FileRemover removeWorkFile(workFile);
    int result = -1;
    {
        const EsdConversation talk = station.device().talk(esd);
        // The station settles the conversation before the library issues the Z on it; the
        // conversation ends before filing starts.
        station.settleBeforeZ(talk);
        result = PrintZReportEx(esd.EsdNo.c_str(), workFile.c_str());
    }
    // The library issued and filed the Z but did not send it: the filing and the upload failure
    // are both counted, and the run goes on.
    if (result == kIssuedNotSent) {
        station.metrics().zFiled(esd.EsdNo);
        station.metrics().uploadFailed(esd.EsdNo, UploadFailure::ByLibrary);
        ShowStationMessage(station, "Issue Z Report OK, Send to server fail.");
        return Outcome::Failed;
    }
    if (result != 0) {
        ShowStationMessage(station, Text("sIssueZRptFail"));
        return Outcome::Failed;
    }
    switch (FileZReport(station, esd, workFile)) {
        case ZReportFiling::Sent:
            return Outcome::Done;
        case ZReportFiling::NotSent:
            return Outcome::Failed;
        // A filing that was cancelled, empty or without an S file returns StopAll, which ends the
        // run.
        case ZReportFiling::Cancelled:
        case ZReportFiling::Empty:
        case ZReportFiling::NoSFile:
            break;
    }
    return Outcome::StopAll;
}

Outcome lostZ(Station& station, const TCommInfoRec& esd, int zNo) {
    const TConfigRec config = station.config();
    // Day files already there are not fetched again; the newest S file found is registered in
    // SRpt.
    if (ZFilesExist(config, esd.EsdNo, zNo)) {
        const std::string zno = FourDigits(zNo);
        const auto serial = EsdSerial::AsGiven(esd.EsdNo);
        const auto folder = ZFolder(config.abcFile, serial, zno);
        const auto sFiles = FindRecordFiles(*folder, RecordSearch::S, serial, zno);
        station.data().AddSRpt(esd.EsdNo, zno, sFiles.back());
        ShowStationMessage(station, Text("sZRptAlreadyExist"));
        return Outcome::Done;
    }
    TSRptRec record;
    const bool retrieved = GetLostZ(station, esd, zNo, true, record);
    if (retrieved) {
        // The S file is sent only after the day was got back.
        SendSFiles(station, record);
    }
    ShowStationMessage(station, Text(retrieved ? "sGetLostZRptOK" : "sGetLostZRptFail"));
    return retrieved ? Outcome::Done : Outcome::Failed;
}

// A report the ESD prints, with its two messages.
Outcome printed(Station& station, int result, const char* okText, const char* failText) {
    ShowStationMessage(station, result == 0 ? okText : failText);
    return result == 0 ? Outcome::Done : Outcome::Failed;
}

// The ESD's printing of one report, its connection held for the call alone.
int printOnEsd(Station& station, ReportType type, const TCommInfoRec& esd, const TReportRange& range) {
    const char* serial = esd.EsdNo.c_str();
    const char* from = range.fromDate.c_str();
    const char* to = range.toDate.c_str();
    // The lambda captures the pointers by reference; they point into esd and range, which outlive
    // the call.
    return CallHoldingConnection(station.device(), esd, [&] {
        switch (type) {
            case ReportType::XDaily:
                return PrintXReport(serial, range.fromNo, range.toNo);
            case ReportType::FiscalByDate:
                return PrintFiscalReportByDate(serial, from, to);
            case ReportType::FiscalByZ:
                return PrintFiscalReportByZNo(serial, range.fromNo, range.toNo);
            case ReportType::ReprintByDate:
                return ReprintZReportByDate(serial, from, to);
            case ReportType::ReprintByZ:
                return ReprintZReportByZNo(serial, range.fromNo, range.toNo);
            // The two types with their own paths have no print call and give -1.
            case ReportType::ZDaily:
            case ReportType::LostZ:
                break;
        }
        return -1;
    });
}

Outcome issueOne(Station& station, ReportType type, const TCommInfoRec& esd, const TReportRange& range) {
    switch (type) {
        case ReportType::ZDaily:
            return zDaily(station, esd);
        case ReportType::LostZ:
            return lostZ(station, esd, range.fromNo);
        case ReportType::XDaily:
            // The Text temporaries live until the full expression ends, so their c_str pointers
            // last through printed().
            return printed(station, printOnEsd(station, type, esd, range), Text("sIssueXRptOK").c_str(),
                           Text("sIssueXRptFail").c_str());
        case ReportType::FiscalByDate:
        case ReportType::FiscalByZ:
            return printed(station, printOnEsd(station, type, esd, range), Text("sIssueFiscalRptOK").c_str(),
                           Text("sIssueFiscalRptFail").c_str());
        case ReportType::ReprintByDate:
        case ReportType::ReprintByZ:
            return printed(station, printOnEsd(station, type, esd, range), "Reprint Z Report OK",
                           "Reprint Z Report Fail");
    }
    return Outcome::Failed;
}

}  // namespace

// No serials means every configured ESD. Otherwise the config's order is kept, serials not
// configured are ignored and a serial repeated is kept once.
EsdList ChosenEsds(const TConfigRec& config, const std::vector<std::string>& serials) {
    if (serials.empty()) {
        return config.esdList;
    }
    EsdList chosen;
    std::copy_if(config.esdList.begin(), config.esdList.end(), std::back_inserter(chosen),
                 [&](const TCommInfoRec& esd) {
                     return std::find(serials.begin(), serials.end(), esd.EsdNo) != serials.end();
                 });
    return chosen;
}

TActionSummary IssueReport(Station& station, ReportType type, const std::vector<std::string>& serials,
                           const TReportRange& range) {
    const TConfigRec config = station.config();
    TActionSummary summary;
    // Only the daily Z sets the sign parameters. If that fails, no ESD is touched and the empty
    // summary is marked stopped.
    if (type == ReportType::ZDaily &&
        SetSignParam(config.abcFile.c_str(), config.BackupFile.c_str(), config.GSISUrl.c_str()) != 0) {
        summary.stopped = true;
        return summary;
    }
    const EsdList esds = ChosenEsds(config, serials);
    for (std::size_t i = 0; i < esds.size(); ++i) {
        showRunProgress(station, esds[i].EsdNo, i, esds.size());
        const Outcome outcome = issueOne(station, type, esds[i], range);
        // StopAll counts as a failure for the ESD that caused it.
        tally(summary, outcome == Outcome::Done);
        showRunProgress(station, esds[i].EsdNo, i + 1, esds.size());
        if (outcome == Outcome::StopAll) {
            // Marked stopped only when ESDs remain: with three ESDs, a stop at the second gives
            // true, at the third false.
            summary.stopped = i + 1 < esds.size();
            break;
        }
    }
    return summary;
}

TActionSummary SendSelectedReports(Station& station, const std::vector<TSRptRec>& rows) {
    TActionSummary summary;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TSRptRec row = rows[i];
        // The row is a copy, so kFile set from the S file's name does not change the caller's
        // rows.
        row.kFile = std::filesystem::path(row.sFile).filename().string();
        showRunProgress(station, row.kFile, i, rows.size());
        const bool sent = SendSFiles(station, row);
        ShowStationMessage(station, Text(sent ? "sIssueAndSendOK" : "sIssueAndSendFail"));
        tally(summary, sent);
        showRunProgress(station, row.kFile, i + 1, rows.size());
    }
    return summary;
}

TActionSummary CheckLostZReports(Station& station, const std::vector<std::string>& serials) {
    const ActivityTimerPause pause(station);
    TActionSummary summary;
    const EsdList esds = ChosenEsds(station.config(), serials);
    for (std::size_t i = 0; i < esds.size(); ++i) {
        const auto& esd = esds[i];
        showRunProgress(station, esd.EsdNo, i, esds.size());
        const auto status = station.device().statusOf(esd.EsdNo);
        // The open day's Z number comes from the counters; without a status or counters no day is
        // checked.
        const auto openDay = status && status->counters ? std::optional<int>(status->counters->zNo) : std::nullopt;
        bool allRetrieved = false;
        if (openDay) {
            // The open day is not closed yet, so only the days before it are checked.
            const auto days = RetrieveMissingDays(station, esd, *openDay - 1, true);
            // When no day was missing, all_of over the empty list gives true, and the ESD counts
            // as done.
            allRetrieved = std::all_of(days.begin(), days.end(), [](const TLostDay& day) { return day.retrieved; });
            LogLine(TextWith(allRetrieved ? "sGetLostZRptOKFmt" : "sGetLostZRptFailFmt", esd.EsdNo));
        } else {
            LogLine(Text("sCannotGetEsdStatus"));
        }
        tally(summary, allRetrieved);
        showRunProgress(station, esd.EsdNo, i + 1, esds.size());
    }
    return summary;
}

std::vector<TSendFromZ> ReadSendFromZ(const std::string& home, const EsdList& esds) {
    std::vector<TSendFromZ> rows;
    for (const auto& esd : esds) {
        // Holds the next Z to send: a stored last sent Z of 41 gives 42.
        rows.push_back({esd.EsdNo, ReadLastZSend(home, esd.EsdNo) + 1});
    }
    return rows;
}

bool SaveSendFromZ(const std::string& home, const std::vector<TSendFromZ>& rows) {
    bool stored = true;
    for (const auto& row : rows) {
        // Writes the value less one, so 42 is stored as 41. The write comes first in the
        // condition, so every row is written even after a failure.
        stored = WriteLastZSend(home, row.esdNo, row.lastZ - 1) && stored;
    }
    return stored;
}

}  // namespace seal::station
