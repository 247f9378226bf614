/*
 * Filing a closed day: FileZDay writes C and D, builds S, copies it to the backup, adds its SRpt
 * row and runs the upload walk up to that Z. FileZReport reads the day from a Z-report file and
 * shows the result. IssueAndFileZReport asks the ESD for the Z into a working file first.
 * RecoverLostZ gets missing days back and then walks the upload up to the given count.
 */
#include "sealdesk/closing/zfiling.h"

#include <algorithm>

#include "common/blanks.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/device/esddevice.h"
#include "common/fileremover.h"
#include "sealdesk/closing/lostz.h"
#include "sealdesk/closing/sfileupload.h"

namespace seal::station {

ZDayFiling FileZDay(Station& station, const TCommInfoRec& esd, const ZRecord& z) {
    // The ESD's day is closed, whatever its filing comes to.
    station.metrics().zFiled(esd.EsdNo);
    const TConfigRec config = station.config();
    if (!WriteZDayFiles(config, esd.EsdNo, z)) {
        return ZDayFiling::NoDayFiles;
    }
    const auto sFile = BuildZSFile(station, esd.EsdNo, z);
    if (!sFile) {
        return ZDayFiling::NoSFile;
    }
    CopyToBackup(*sFile, config.abcFile, config.BackupFile);
    // The new row's ZNo is this Z, so the walk below ends here.
    const TSRptRec record = station.data().AddSRpt(esd.EsdNo, z.zno, *sFile);
    const bool sent = SendSFiles(station, record);
    LogLine(Text(sent ? "sSendsFileToGSISOK" : "sSendsFileToGSISFail"));
    return sent ? ZDayFiling::Sent : ZDayFiling::NotSent;
}

ZReportFiling FileZReport(Station& station, const TCommInfoRec& esd, const std::string& zReportFile) {
    const auto line = ZReportFirstLine(zReportFile);
    if (!line) {
        LogLine("Z report cancel.");
        return ZReportFiling::Cancelled;
    }
    const auto z = ParseZRecord(*line);
    if (!z) {
        // A blank first line shows the message without a log line.
        if (!line->empty()) {
            LogLine(esd.EsdNo + ": the Z report holds no Z record: " + *line);
        }
        ShowStationMessage(station, Text("sErrEmptyZRpt"));
        return ZReportFiling::Empty;
    }
    switch (FileZDay(station, esd, *z)) {
        case ZDayFiling::Sent:
            ShowStationMessage(station, Text("sIssueAndSendOK"));
            return ZReportFiling::Sent;
        case ZDayFiling::NotSent:
            ShowStationMessage(station, Text("sIssueAndSendFail"));
            return ZReportFiling::NotSent;
        case ZDayFiling::NoDayFiles:
        case ZDayFiling::NoSFile:
            // Days whose files could not be written show the same failure message as an upload
            // that stopped, but return NoSFile.
            break;
    }
    ShowStationMessage(station, Text("sIssueAndSendFail"));
    return ZReportFiling::NoSFile;
}

bool IssueAndFileZReport(Station& station, const std::string& serial, const BeforeZ& beforeZ) {
    const auto esd = FindStationEsd(station.config(), serial);
    if (!esd) {
        LogLine(serial + ": " + Text("sErrGetConnBySN"));
        return false;
    }
    const std::string workFile = ZReportWorkFile(station);
    // The working file is removed on every return, including the early ones.
    const FileRemover removeWorkFile(workFile);
    int issued = -1;
    {
        // The conversation is held only inside this block, so it ends before the filing and upload
        // start.
        const auto talk = station.device().talk(*esd);
        station.settleBeforeZ(talk);
        if (beforeZ && !beforeZ(talk)) {
            return false;
        }
        issued = station.device().printZReport(talk, workFile);
    }
    if (issued != 0) {
        ShowStationMessage(station, Text("sIssueZRptFail"));
        return false;
    }
    const ZReportFiling filed = FileZReport(station, *esd, workFile);
    // NoSFile returns false even though the Z was issued.
    return filed == ZReportFiling::Sent || filed == ZReportFiling::NotSent;
}

void RecoverLostZ(Station& station, const std::string& serial, int count) {
    const auto esd = FindStationEsd(station.config(), serial);
    if (!esd) {
        return;
    }
    for (const auto& day : RetrieveMissingDays(station, *esd, count, false)) {
        // Each day that was got back or failed is logged, but neither outcome stops the upload
        // below.
        LogLine(serial + ": " + FourDigits(day.zNo) + (day.retrieved ? ": Get OK" : ": Get Fail"));
    }
    TSRptRec upTo;
    upTo.EsdNo = serial;
    // Only EsdNo and ZNo are set, which is all SendSFiles reads from the record; its result is not
    // used.
    upTo.ZNo = FourDigits(count);
    SendSFiles(station, upTo);
}

}  // namespace seal::station
