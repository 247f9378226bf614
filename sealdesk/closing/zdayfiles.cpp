/*
 * Shared steps for filing a closed day: finding the ESD in the station's list, writing the C and D
 * files to the record tree and its backup, building the S file, checking that a day's files are
 * all there, and naming and reading the working file a Z report is written into.
 */
#include "sealdesk/closing/zdayfiles.h"

#include <algorithm>

#include "common/blanks.h"
#include "common/pubfunc.h"
#include "platform/files.h"

namespace seal::station {

void ShowStationMessage(Station& station, const std::string& text) {
    // [Options] appearpopupmenu picks between a self-closing notice and a message to acknowledge.
    station.view().showInfo(text, station.config().appearpopupmenu);
}

std::optional<TCommInfoRec> FindStationEsd(const TConfigRec& config, const std::string& serial) {
    // With duplicate serials the first row in list order is returned, as a copy.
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
    // A Z folder that cannot be named counts as files missing.
    const auto folder = ZFolder(config.abcFile, esd, zno);
    return folder && DayZFilesComplete(*folder, esd, zno);
}

bool WriteZDayFiles(const TConfigRec& config, const std::string& serial, const ZRecord& z) {
    const auto esd = EsdSerial::AsGiven(serial);
    // The record tree is written before the backup. A failure in the record tree returns before
    // the backup is tried, and a failure in the backup leaves the record-tree files in place.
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
    const TConfigRec config = station.config();
    const auto esd = EsdSerial::AsGiven(serial);
    const auto folder = ZFolder(config.abcFile, esd, z.zno);
    const auto name = DayFileName(RecordKind::S, esd, z.zDateTime, z.zno);
    // The name comes from the Z's date and time and number, and both it and the folder must exist
    // before anything is built.
    if (!folder || !name) {
        return std::nullopt;
    }
    const std::string sFile = *folder + *name;
    if (!station.data().BuildSFile(config.abcFile, serial, z.zno, z.dLine, sFile).ok) {
        return std::nullopt;
    }
    return sFile;
}

std::string ZReportWorkFile(Station& station) {
    return MakeTempName(station.home() + "Temp/", "zdaily_");
}

std::optional<std::string> ZReportFirstLine(const std::string& zReportFile) {
    const auto text = readFileBytes(zReportFile);
    if (!text) {
        return std::nullopt;
    }
    // Text up to the first CR or LF, trimmed. A file without a line end gives all of it, and an
    // empty file gives "" rather than nothing, which FileZReport treats as Empty, not Cancelled.
    return std::string(TrimBlanks(std::string_view(*text).substr(0, text->find_first_of("\r\n"))));
}

}  // namespace seal::station
