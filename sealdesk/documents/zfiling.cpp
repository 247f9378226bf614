/*
 * Filing an ESD's Z report: the report is printed to a temporary work file, and its first line is
 * parsed into a Z record. The day's C and D records are written under both the main and the backup
 * root. From them an S file is built, copied to backup and recorded, and then sent. Each stage's
 * result is turned into a station message. Only a failure before filing makes IssueAndFileZReport
 * return false.
 */
#include "sealdesk/documents/zfiling.h"

#include <algorithm>
#include <mutex>

#include "common/blanks.h"
#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/fileremover.h"
#include "sealdesk/documents/sfileupload.h"

namespace seal::station {

void ShowStationMessage(Station& station, const std::string& text) {
    station.view().showInfo(text, station.config().appearpopupmenu);
}

// Returns a copy of the first configured ESD with this serial, or nothing when none matches.
std::optional<TCommInfoRec> FindStationEsd(const TConfigRec& config, const std::string& serial) {
    const auto esd = std::find_if(config.esdList.begin(), config.esdList.end(),
                                  [&](const TCommInfoRec& row) { return row.EsdNo == serial; });
    if (esd == config.esdList.end()) {
        return std::nullopt;
    }
    return *esd;
}

bool ZFilesExist(const TConfigRec& config, const std::string& serial, int zNo) {
    const auto esd = EsdSerial::AsGiven(serial);
    const std::string zno = FourDigits(zNo);
    const auto folder = ZFolder(config.abcFile, esd, zno);
    // False also when no Z folder can be formed for that serial and day.
    return folder && DayZFilesComplete(*folder, esd, zno);
}

bool WriteZDayFiles(const TConfigRec& config, const std::string& serial, const ZRecord& z) {
    const auto esd = EsdSerial::AsGiven(serial);
    // The main root is written first; if the backup then fails, the main root's files stay and
    // false is returned.
    for (const auto* root : {&config.abcFile, &config.BackupFile}) {
        const auto folder = ZFolder(*root, esd, z.zno);
        if (!folder || !WriteDayRecords(*folder, esd, z)) {
            LogLine(serial + ": Z " + z.zno + ": the C and D files could not be written");
            return false;
        }
    }
    return true;
}

std::optional<std::string> BuildZSFile(Station& station, const std::string& serial, const ZRecord& z) {
    // The configuration is copied once so the folder and the S file build use the same roots.
    const TConfigRec config = station.config();
    const auto esd = EsdSerial::AsGiven(serial);
    const auto folder = ZFolder(config.abcFile, esd, z.zno);
    const auto name = DayFileName(RecordKind::S, esd, z.zDateTime, z.zno);
    if (!folder || !name) {
        return std::nullopt;
    }
    const std::string sFile = *folder + *name;
    if (!station.data().BuildSFile(config.abcFile, serial, z.zno, z.dLine, sFile).ok) {
        return std::nullopt;
    }
    return sFile;
}

// Named under the station lock, so concurrent Z reports get distinct work files.
std::string ZReportWorkFile(Station& station) {
    const std::lock_guard lock(StationLock());
    return MakeTempName(station.home() + "Temp/", "zdaily_");
}

std::optional<std::string> ZReportFirstLine(const std::string& zReportFile) {
    const auto text = readFileBytes(zReportFile);
    if (!text) {
        return std::nullopt;
    }
    // An unreadable file gives nothing, an empty file an empty line; text up to the first CR or LF
    // is trimmed of blanks.
    return std::string(TrimBlanks(std::string_view(*text).substr(0, text->find_first_of("\r\n"))));
}

ZDayFiling FileZDay(Station& station, const TCommInfoRec& esd, const ZRecord& z) {
    const TConfigRec config = station.config();
    if (!WriteZDayFiles(config, esd.EsdNo, z)) {
        return ZDayFiling::NoDayFiles;
    }
    const auto sFile = BuildZSFile(station, esd.EsdNo, z);
    if (!sFile) {
        return ZDayFiling::NoSFile;
    }
    // The backup copy is made before the S report is recorded and sent, so it exists even when
    // sending fails.
    CopyToBackup(*sFile, config.abcFile, config.BackupFile);
    const TSRptRec record = station.data().AddSRpt(esd.EsdNo, z.zno, *sFile);
    const bool sent = SendSFiles(station, record);
    LogLine(Text(sent ? "sSendsFileToGSISOK" : "sSendsFileToGSISFail"));
    return sent ? ZDayFiling::Sent : ZDayFiling::NotSent;
}

ZReportFiling FileZReport(Station& station, const TCommInfoRec& esd, const std::string& zReportFile) {
    const auto line = ZReportFirstLine(zReportFile);
    if (!line) {
        // An unreadable work file is treated as a cancelled report, with no message on screen.
        LogLine("Z report cancel.");
        return ZReportFiling::Cancelled;
    }
    const auto z = ParseZRecord(*line);
    if (!z) {
        // A blank first line is not logged, but it still shows the empty-report message.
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
            break;
    }
    // A failure writing the day files and a failure building the S file both end as NoSFile.
    ShowStationMessage(station, Text("sIssueAndSendFail"));
    return ZReportFiling::NoSFile;
}

bool IssueAndFileZReport(Station& station, const std::string& serial) {
    const auto esd = FindStationEsd(station.config(), serial);
    if (!esd) {
        LogLine(serial + ": " + Text("sErrGetConnBySN"));
        return false;
    }
    const std::string workFile = ZReportWorkFile(station);
    // The work file is tied to this call, so it goes with every return below.
    const FileRemover removeWorkFile(workFile);
    if (PrintZReport(serial.c_str(), workFile.c_str()) != 0) {
        ShowStationMessage(station, Text("sIssueZRptFail"));
        return false;
    }
    const ZReportFiling filed = FileZReport(station, *esd, workFile);
    // An issued report that was filed but not sent still counts as success.
    return filed == ZReportFiling::Sent || filed == ZReportFiling::NotSent;
}

}  // namespace seal::station
