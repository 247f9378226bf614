#pragma once

// The files of a closed fiscal day as the station keeps them: the C and D
// files in the record tree and its backup, the S file built from the day's E
// files, and the working file a Z report is written into. What the Z filing,
// the upload walk and the days got back from the ESD share.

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

// A fresh "zdaily_" working file name in the station's Temp folder.
std::string ZReportWorkFile(Station& station);

// The first line of a Z-report file, trimmed; nothing when the file is missing.
std::optional<std::string> ZReportFirstLine(const std::string& zReportFile);

}  // namespace seal::station
