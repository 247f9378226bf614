/*
 * Gets closed days back from the ESD when their files are missing. GetLostZ asks for one day's Z
 * report, parses its Z record and writes the day files. When asked, it also builds the S file and
 * adds an SRpt row. RetrieveMissingDays walks days 1..lastZ, skips days whose files exist and
 * calls GetLostZ for the rest.
 */
#include "sealdesk/closing/lostz.h"

#include <optional>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "sealdesk/device/esddevice.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/closing/zdayfiles.h"

namespace seal::station {
namespace {

constexpr const char* kProgressTask = "Get Lost Z Report";

}  // namespace

bool GetLostZ(Station& station, const TCommInfoRec& esd, int zNo, bool buildS, TSRptRec& record) {
    std::optional<std::string> reply;
    {
        // The conversation is scoped to the request alone, so it is closed before the library is
        // registered again or anything is logged.
        const auto talk = station.device().talk(esd);
        reply = station.device().lostZReport(talk, zNo);
    }
    if (!reply) {
        // The library may have lost the connection; the next call starts afresh.
        const TConfigRec config = station.config();
        RegisterEsdWithLibrary(esd, config.flgPopDlg, config.flgSyncDT);
        LogLine(Text("sGetLostZRptFail"));
        return false;
    }
    const std::string& text = *reply;
    // A reply of only whitespace is treated as an empty report.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        LogLine(TextWith("sErrEmptyZRptFmt", esd.EsdNo));
        return false;
    }
    const auto z = ParseZRecord(text);
    if (!z) {
        LogLine(esd.EsdNo + ": the lost Z report holds no Z record: " + text);
        LogLine(Text("sGetLostZRptFail"));
        return false;
    }
    // The C and D files are written before the S file is built, so a failed S build still leaves
    // them on disk.
    if (!WriteZDayFiles(station.config(), esd.EsdNo, *z)) {
        LogLine(Text("sGetLostZRptFail"));
        return false;
    }
    if (buildS) {
        const auto sFile = BuildZSFile(station, esd.EsdNo, *z);
        if (!sFile) {
            LogLine(Text("sGetLostZRptFail"));
            return false;
        }
        record = station.data().AddSRpt(esd.EsdNo, z->zno, *sFile);
    }
    LogLine(Text("sGetLostZRptOK"));
    return true;
}

std::vector<TLostDay> RetrieveMissingDays(Station& station, const TCommInfoRec& esd, int lastZ, bool buildS) {
    std::vector<TLostDay> days;
    // Example: with lastZ 5 and only days 2 and 4 missing, two entries come back, in that order. A
    // lastZ below 1 gives none.
    for (int z = 1; z <= lastZ; ++z) {
        // Progress shows the day before it starts (z-1 of lastZ) and is set to lastZ of lastZ at
        // the end.
        station.view().showProgress(kProgressTask, z - 1, lastZ);
        if (ZFilesExist(station.config(), esd.EsdNo, z)) {
            continue;
        }
        // The SRpt row is not used here; only success is kept per day.
        TSRptRec record;
        days.push_back({z, GetLostZ(station, esd, z, buildS, record)});
    }
    station.view().showProgress(kProgressTask, lastZ, lastZ);
    return days;
}

}  // namespace seal::station
