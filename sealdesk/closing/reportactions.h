#pragma once

// What the reports window does, as the station's own functions: each report
// type of "Issue Report" over the chosen ESDs in the order of the station's
// list, "Send Select Report To GSIS", "Check Lost Z Report" and the "Edit Send
// From Z" page. Messages go to the station's message display, the progress
// of long runs to the view. The window and the command line call these.

#include <string>
#include <vector>

#include "common/uploadrecord.h"
#include "sealdesk/core/station.h"

namespace seal::station {

// The entries of "Report Type", in list order.
enum class ReportType {
    ZDaily,          // "Z Daily Report"
    XDaily,          // "X Daily Report"
    LostZ,           // "Get Lost Z Report"
    FiscalByDate,    // "Fiscal report (date to date)"
    FiscalByZ,       // "Fiscal report (Z to Z)"
    ReprintByDate,   // "Reprint Z Report (date to date)"
    ReprintByZ,      // "Reprint Z Report (Z to Z)"
};

// The inputs of the report types: dates "yyyymmdd"; numbers are daily
// signatures for the X report ("All" is 1 to 9999), Z numbers otherwise
// (LostZ takes fromNo).
struct TReportRange {
    std::string fromDate;
    std::string toDate;
    int fromNo = 1;
    int toNo = 9999;
};

// What a run did: ESDs (or rows) done and failed; stopped when a failure
// ended the run before every one was tried.
struct TActionSummary {
    int done = 0;
    int failed = 0;
    bool stopped = false;
};

// The ESDs of the station's list whose serials are chosen, in list order;
// every ESD when none is chosen.
EsdList ChosenEsds(const TConfigRec& config, const std::vector<std::string>& serials);

// "Issue Report" for each chosen ESD. A Z report stops the run when the
// record folders cannot be handed to the library or when a Z report cannot
// be filed; the others go on to the next ESD.
TActionSummary IssueReport(Station& station, ReportType type, const std::vector<std::string>& serials,
                           const TReportRange& range);

// "Send Select Report To GSIS": the upload walk for each row, with its S
// file's name as kFile; "Issue and Send OK" or "Issue OK, Send Fail" each.
TActionSummary SendSelectedReports(Station& station, const std::vector<TSRptRec>& rows);

// "Check Lost Z Report", with the activity timer off: for each chosen ESD the
// closed days whose files are not all there are got back with their S files.
TActionSummary CheckLostZReports(Station& station, const std::vector<std::string>& serials);

// One row of "Edit Send From Z": the ESD and the first Z to send (last Z
// sent + 1; 0 while it is not set). They read and write only the home's
// settings file, so the command line uses them without a station.
struct TSendFromZ {
    std::string esdNo;
    int lastZ = 0;
};
std::vector<TSendFromZ> ReadSendFromZ(const std::string& home, const EsdList& esds);
// "Save": last Z sent := lastZ - 1 for every row. False when one could not be stored.
bool SaveSendFromZ(const std::string& home, const std::vector<TSendFromZ>& rows);

}  // namespace seal::station
