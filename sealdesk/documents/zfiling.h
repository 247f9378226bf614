#pragma once

// The station's own filing of a closed fiscal day: the C and D files in the
// record tree and its backup, the S file built from the day's E files, its
// copy in the backup, its SRpt row, and the upload of every S file the tax
// server has not accepted yet. The reports window, the Z request of a worker
// and the "Z" command all file a Z report this way.

#include <optional>
#include <string>

#include "common/recordfiles.h"
#include "sealdesk/core/station.h"

namespace seal::station {

// The station's message display: a self-closing notice with
// [Options] appearpopupmenu, else a message to acknowledge.
void ShowStationMessage(Station& station, const std::string& text);

// The ESD of the station's list with this serial.
std::optional<TCommInfoRec> FindStationEsd(const TConfigRec& config, const std::string& serial);

// True when a C, a D and an S file of the Z are in the record tree.
bool ZFilesExist(const TConfigRec& config, const std::string& serial, int zNo);

// The C and D files of the Z in both trees (one line each, replacing earlier
// ones), named after the station's serial. False when a name is refused or a
// file cannot be written.
bool WriteZDayFiles(const TConfigRec& config, const std::string& serial, const ZRecord& z);

// The Z's S file in the record tree, built from its E files and the D line
// unless it exists (TDataMod::BuildSFile). Its path; nothing when it could
// not be built.
std::optional<std::string> BuildZSFile(Station& station, const std::string& serial, const ZRecord& z);

// A fresh "zdaily_" working file name in the station's Temp folder, made
// under the station lock as every working-file name is.
std::string ZReportWorkFile(Station& station);

// The first line of a Z-report file, trimmed; nothing when the file is missing.
std::optional<std::string> ZReportFirstLine(const std::string& zReportFile);

enum class ZDayFiling {
    NoDayFiles,  // the C or D file could not be written
    NoSFile,     // the S file could not be built
    Sent,        // filed, and every S file up to this Z was accepted
    NotSent,     // filed; the upload stopped or did not start
};

// C and D, S, the backup copy of S, its SRpt row, then SendSFiles up to the
// Z; logs "Send s File to GSIS OK" or "... Fail" after the upload.
ZDayFiling FileZDay(Station& station, const TCommInfoRec& esd, const ZRecord& z);

enum class ZReportFiling {
    Cancelled,  // no Z-report file: logged "Z report cancel."
    Empty,      // its first line is empty or no Z record: "Z Report is empty"
    NoSFile,    // C, D or S could not be written: "Issue OK, Send Fail"
    Sent,       // "Issue and Send OK"
    NotSent,    // "Issue OK, Send Fail"
};

// FileZReport: the Z-report file a library call wrote, filed for the ESD
// with the messages of the reports window.
ZReportFiling FileZReport(Station& station, const TCommInfoRec& esd, const std::string& zReportFile);

// The ESD's Z report issued with PrintZReport into a working file and filed
// (the Z request of a worker); "Issue Z Report Fail" when the ESD refuses.
// True when the Z was issued and filed.
bool IssueAndFileZReport(Station& station, const std::string& serial);

}  // namespace seal::station
