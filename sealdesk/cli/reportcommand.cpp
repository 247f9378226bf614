// sealdesk report: the reports window's "Issue Report" from the command line,
// for the chosen ESDs (every configured one when none is named). "report z"
// is the window's "Z Daily Report": the ESD closes its day, the station files
// C, D and S and sends every S file the tax server lacks (for a timer).

#include <iostream>
#include <map>
#include <optional>

#include "common/locale.h"
#include "platform/datetime.h"
#include "platform/instance.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/jobstation.h"
#include "sealdesk/cli/zhandover.h"
#include "sealdesk/closing/reportactions.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] report TYPE [--esd SERIAL]... [--from A --to B]\n"
    "  issues a report on each chosen ESD (--esd, repeatable; every configured ESD\n"
    "  when none is named), in the order of the ESD list. TYPE:\n"
    "    z                Z daily report: the day is closed, its C, D and S files\n"
    "                     filed and every S file the tax server lacks sent\n"
    "    x                X daily report; --from/--to daily signature numbers\n"
    "                     (default all)\n"
    "    lost-z           gets Z report --from N (default 1) back from the ESD,\n"
    "                     files it and sends the S files\n"
    "    fiscal-by-date   fiscal report; --from/--to dates yyyymmdd (default today)\n"
    "    fiscal-by-z      fiscal report; --from/--to Z numbers (default 1 to the\n"
    "                     last Z count the station read)\n"
    "    reprint-by-date  Z reports printed again; dates as fiscal-by-date\n"
    "    reprint-by-z     Z reports printed again; numbers as fiscal-by-z\n"
    "  While a station runs for the home, report z (without --esd) is handed to it\n"
    "  as a \"Z\" command file and its answers are printed; the other reports are\n"
    "  refused then. Exit 0 when every ESD's report was done, 1 when one failed.\n";

// Maps each TYPE word of the command line to its report. The static map is built once, on the
// first call.
const std::map<std::string, ReportType>& reportTypes() {
    static const std::map<std::string, ReportType> types{
        {"z", ReportType::ZDaily},
        {"x", ReportType::XDaily},
        {"lost-z", ReportType::LostZ},
        {"fiscal-by-date", ReportType::FiscalByDate},
        {"fiscal-by-z", ReportType::FiscalByZ},
        {"reprint-by-date", ReportType::ReprintByDate},
        {"reprint-by-z", ReportType::ReprintByZ},
    };
    return types;
}

// An absent option gives the fallback. A given one must read as a whole number, and the option's
// name is passed along for the error.
int numberArgument(const std::optional<std::string>& given, const std::string& name, int fallback) {
    return given ? WholeNumberArgument(*given, name) : fallback;
}

// Without a value the date is today's, as yyyymmdd. A given value is only checked by parsing it
// and is returned exactly as typed, so an eight-digit text that is no real day fails here.
std::string dateArgument(const std::optional<std::string>& given, const std::string& name) {
    if (!given) {
        return formatDateTime(DateTimeFormat::Date8, systemClock().wallNow());
    }
    if (!parseDateTime(DateTimeFormat::Date8, *given)) {
        throw UsageError(name + " needs a date yyyymmdd, not '" + *given + "'");
    }
    return *given;
}

// The range the report type takes; UsageError for one it does not take.
TReportRange rangeFor(ReportType type, Args& args, const TConfigRec& config) {
    // Both options are read before the switch so that every type sees them, and report z can
    // refuse either one.
    const auto from = args.option("--from");
    const auto to = args.option("--to");
    TReportRange range;
    switch (type) {
        case ReportType::ZDaily:
            if (from || to) {
                throw UsageError("report z takes no --from or --to");
            }
            break;
        case ReportType::LostZ:
            if (to) {
                throw UsageError("report lost-z takes one Z number: --from N");
            }
            range.fromNo = numberArgument(from, "--from", 1);
            break;
        case ReportType::XDaily:
            // X keeps TReportRange's own default number for any bound not given.
            range.fromNo = numberArgument(from, "--from", range.fromNo);
            range.toNo = numberArgument(to, "--to", range.toNo);
            break;
        case ReportType::FiscalByZ:
        case ReportType::ReprintByZ:
            range.fromNo = numberArgument(from, "--from", 1);
            // Without --to, the upper bound is the Z count the station last read. An empty count
            // means none has been read yet, so --to becomes required.
            if (!to && config.TotalZReports.empty()) {
                throw UsageError("--to is needed: the station has not read the ESD's Z count yet");
            }
            // A bad stored count is reported under the name --to, the option that would have
            // replaced it.
            range.toNo = to ? WholeNumberArgument(*to, "--to") : WholeNumberArgument(config.TotalZReports, "--to");
            break;
        case ReportType::FiscalByDate:
        case ReportType::ReprintByDate:
            range.fromDate = dateArgument(from, "--from");
            range.toDate = dateArgument(to, "--to");
            break;
    }
    return range;
}

}  // namespace

// All arguments are read and finished before anything runs: first the type, then the --esd serials
// checked against the configured ESDs, then the range.
int ReportCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const std::string typeName = args.take("report type");
    const auto type = reportTypes().find(typeName);
    if (type == reportTypes().end()) {
        throw UsageError("unknown report type '" + typeName + "' (see sealdesk report --help)");
    }
    const auto data = OpenStationData(home);
    const std::vector<std::string> serials = ChosenSerials(args, data->ListEsd());
    const TReportRange range = rangeFor(type->second, args, ReadConfig(home));
    args.finish();
    // A reply of kStationReply to the ping means a station runs for the home. Only the Z daily
    // report may be handed to it, and only for every ESD at once; any other type goes on to
    // JobStation below.
    if (type->second == ReportType::ZDaily && sendInstanceRequest(home, "ping") == kStationReply) {
        if (!serials.empty()) {
            std::cerr << "sealdesk: a station runs for " << home
                      << "; it closes the days of every ESD at once: run report z without --esd\n";
            return kExitFailed;
        }
        return HandZToRunningStation(home);
    }

    // JobStation takes the home's station claim for the rest of this function and throws when a
    // station already runs. That is how the other report types are refused while a station runs.
    JobStation job(home);
    Station& station = job.station();
    // No configured ESD is not a failure: the command tells how to add one and exits 0.
    if (station.config().esdList.empty()) {
        std::cout << "No ESD is configured. Add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -\n";
        return kExitDone;
    }
    // SummaryExit prints the done and failed counts of IssueReport's summary. It gives 1 when any
    // report failed or was left untried.
    return SummaryExit("report " + typeName, IssueReport(station, type->second, serials, range));
}

}  // namespace seal::station::cli
