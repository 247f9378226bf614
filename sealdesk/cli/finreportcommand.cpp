// sealdesk finreport: the financial report of one ESD over its S files (every
// day, a Z range or a date range) or the open day's E files, as the report
// shows it, and on request printed on the ESD itself.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include "common/finreport.h"
#include "platform/clock.h"
#include "sealapi/sealapi.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/reportconsole.h"
#include "sealdesk/cli/reportrange.h"
#include "sealdesk/core/config.h"
#include "sealdesk/device/deviceops.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/reports/finreportsheet.h"
#include "sealdesk/reports/reporttable.h"

namespace seal::station::cli {
namespace {

using reports::Caption;
using reports::DisplayWidth;

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] finreport SERIAL [--z FROM TO | --date FROM TO | --today]\n"
    "                                           [--print-on-esd]\n"
    "  the financial report of the ESD SERIAL: documents, revenue, net and VAT in\n"
    "  all and per VAT category, from the S files of the station's record folder\n"
    "  (abcFile of sealdesk.ini). Without a range: every closed day.\n"
    "  --z FROM TO      the days FROM to TO\n"
    "  --date FROM TO   documents signed FROM to TO, both included; each is\n"
    "                   yyyy-mm-dd (FROM at 00:00, TO at 23:59) or yyyy-mm-ddTHH:MM\n"
    "  --today          the open day, from its E files (asks the ESD for its Z number)\n"
    "  --print-on-esd   also prints the report on the ESD; exit 1 when it does not\n";

// The label column is 24 display columns wide and values are right-aligned in 16.
constexpr std::size_t kLabelWidth = 24;
constexpr std::size_t kValueWidth = 16;

// Pads the label to 24 columns by its display width and right-aligns the value by its byte size; a
// label 10 wide and the value "1234.50" get 14 and 9 spaces, and anything wider gets no padding.
void printLine(const std::string& label, const std::string& value) {
    const auto pad = [](std::size_t width, std::size_t used) { return std::string(width > used ? width - used : 0, ' '); };
    std::cout << label << pad(kLabelWidth, DisplayWidth(label)) << pad(kValueWidth, value.size()) << value << "\n";
}

// The sheet is stamped with the local time at which it is printed, not with a time from the
// records.
void printReport(const FinRptSummary& summary) {
    const FinRptSheet sheet = reports::FinReportFor(summary, toLocal(std::chrono::system_clock::now()));
    std::cout << sheet.header << "\n" << sheet.title << "\n";
    printLine(sheet.dateTimeCaption, sheet.dateTime);
    std::cout << sheet.fromTo << "\n";
    for (const auto& line : sheet.lines) {
        printLine(line.caption, line.value);
    }
    std::cout << sheet.footer << "\n";
}

// Copies the Z and date bounds and picks the search type; a number range has no meaning for this
// report and falls back to All.
FinRptQuery queryFor(const ReportRange& range) {
    FinRptQuery query;
    query.fromZ = range.fromZ;
    query.toZ = range.toZ;
    query.fromDate = range.fromDate;
    query.toDate = range.toDate;
    switch (range.kind) {
        case ReportRange::Kind::Z:
            query.type = FinRptSearchType::ZToZ;
            break;
        case ReportRange::Kind::Date:
            query.type = FinRptSearchType::DateToDate;
            break;
        case ReportRange::Kind::Today:
            query.type = FinRptSearchType::Today;
            break;
        case ReportRange::Kind::All:
        case ReportRange::Kind::No:
            query.type = FinRptSearchType::All;
            break;
    }
    return query;
}

// The ESD registered with the device library, as the station registers it;
// nothing (and a message) when it is not configured.
std::optional<TCommInfoRec> registeredEsd(TDataMod& data, const TConfigRec& config, const std::string& serial) {
    const EsdList esds = data.ListEsd();
    const auto found = std::find_if(esds.begin(), esds.end(), [&](const TCommInfoRec& e) { return e.EsdNo == serial; });
    if (found == esds.end()) {
        std::cerr << "sealdesk: " << serial << " is not a configured ESD (see sealdesk esd list)\n";
        return std::nullopt;
    }
    RegisterEsdWithLibrary(*found, config.flgPopDlg, config.flgSyncDT);
    CreateCommObj();
    return *found;
}

// The Z number of the ESD's open day, from its status; nothing when the ESD
// does not answer.
std::optional<int> openDayOf(const std::string& home, const TConfigRec& config, const TCommInfoRec& esd) {
    const EsdList esds{esd};
    EsdState state;
    state.Reset(esds);
    const DeviceContext context{state, esds, systemClock(), false, config.reachProbe, home + "Temp/"};
    std::string status;
    return FetchEsdStatus(context, esd.EsdNo, status) == 0 ? OpenDayFromStatus(status) : std::nullopt;
}

}  // namespace

int FinReportCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const std::string serial = TakeReportSerial(args);
    // numbers keeps --no out of this command and today enables --today.
    const ReportRange range = TakeReportRange(args, {.numbers = false, .today = true});
    const bool printOnEsd = args.flag("--print-on-esd");
    args.finish();
    auto data = OpenStationData(home);
    const TConfigRec config = ReadConfig(home);
    reports::LoadReportTexts(home, config.Language);
    // Lives to the end of the command, so the device calls below also log to standard error.
    const LogToStandardError log;

    std::optional<TCommInfoRec> esd;
    // The ESD must be configured and registered only for --today or --print-on-esd; other reports
    // read the record files alone.
    if (range.kind == ReportRange::Kind::Today || printOnEsd) {
        esd = registeredEsd(*data, config, serial);
        if (!esd) {
            return kExitFailed;
        }
    }
    FinRptQuery query = queryFor(range);
    // Today is chosen only for the Today range kind, for which esd was set above, so *esd is valid
    // here.
    if (query.type == FinRptSearchType::Today) {
        const auto openDay = openDayOf(home, config, *esd);
        if (!openDay) {
            std::cerr << "sealdesk: " << Caption("sCannotGetEsdStatus") << "\n";
            return kExitFailed;
        }
        query.currentZ = *openDay;
    }
    TERptList list;
    {
        // The progress display ends with the search, before the report is printed.
        TerminalProgress progress;
        SearchFinReport(config.abcFile, serial, query, list, progress.Callback());
    }
    const FinRptSummary summary = SummarizeFinReport(list, query);
    printReport(summary);
    std::cout << summary.docCnt << " documents of " << serial << ", " << list.FilesRead() << " files read\n";
    if (!printOnEsd) {
        return kExitDone;
    }
    // The callback passes the ESD number and formatted values on to PrintFinancialReport; result 0
    // means the ESD printed it.
    const auto printed = PrintFinReportOnEsd(serial, summary, [](const std::string& esdNo, const std::string& values) {
        return PrintFinancialReport(esdNo.c_str(), values.c_str());
    });
    std::cout << Caption(printed.result == 0 ? "sPrintFinRptOnESDOk" : "sPrintFinRptOnESDFail") << "\n";
    // A failed print on the ESD exits 1 even though the report itself was printed on the terminal.
    return printed.result == 0 ? kExitDone : kExitFailed;
}

}  // namespace seal::station::cli
