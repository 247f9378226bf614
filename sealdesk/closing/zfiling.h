#pragma once

// The station's own filing of a closed fiscal day: its C, D and S files, the
// backup copy of S, its SRpt row, and the upload of every S file the tax
// server has not accepted yet. The reports window, the Z request of a worker
// and the "Z" command all file a Z report this way; the previous-Z notice
// gets the lost days back and sends them.

#include <functional>
#include <optional>
#include <string>

#include "common/recordfiles.h"
#include "sealdesk/closing/zdayfiles.h"
#include "sealdesk/core/station.h"

namespace seal::station {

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

// Called with the ESD's connection held, after the station has settled the
// ESD's open documents and just before the Z is asked for; false: the Z is
// not issued. None: nothing to do there.
using BeforeZ = std::function<bool(const EsdConversation& talk)>;

// The ESD's Z report issued with PrintZReport into a working file and filed
// (the Z request of a worker); "Issue Z Report Fail" when the ESD refuses.
// True when the Z was issued and filed.
bool IssueAndFileZReport(Station& station, const std::string& serial, const BeforeZ& beforeZ = {});

// The previous-Z notice (0x1407): days 1..count got back without S files
// ("%s: %s: Get OK" / "... Get Fail" per day), then SendSFiles up to count,
// which builds the missing S files from the ESD as it goes.
void RecoverLostZ(Station& station, const std::string& serial, int count);

}  // namespace seal::station
