// sealdesk srpt: the station's S reports (table SRpt): list them, send them
// to the tax server, get missing days back from the ESDs, and set where the
// next upload starts ("Edit Send From Z").

#include <algorithm>
#include <array>
#include <iostream>

#include "common/recordfiles.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/jobstation.h"
#include "sealdesk/closing/reportactions.h"
#include "sealdesk/json/srptdocument.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] srpt list [--esd SERIAL] [--json]\n"
    "       sealdesk [--home DIR] srpt send [--esd SERIAL]... [--z N]\n"
    "       sealdesk [--home DIR] srpt check-lost [--esd SERIAL]...\n"
    "       sealdesk [--home DIR] srpt send-from SERIAL Z\n"
    "  list        the S reports with their upload status, by ESD and Z number\n"
    "              (--json: as one JSON document)\n"
    "  send        sends every S file after the last Z the tax server accepted, up\n"
    "              to Z N (default: the newest S report of each chosen ESD)\n"
    "  check-lost  gets every closed day whose C, D and S files are not all there\n"
    "              back from the ESD, with its S file\n"
    "  send-from   the next upload of the ESD starts at Z (its last Z sent becomes\n"
    "              Z - 1)\n"
    "  --esd names one ESD (repeatable); without it every configured ESD. send and\n"
    "  check-lost are refused while a station runs for the home: it does this\n"
    "  itself. Exit 0 done, 1 when something failed.\n";

// Prints the rows as aligned columns. Each column is as wide as its longest entry, header
// included, and two spaces separate the columns. For example, a ZNo column whose longest value has
// four characters pads the header "ZNo" with three spaces.
void printTable(const std::vector<TSRptRec>& rows) {
    const std::array<std::string, 5> header{"EsdNo", "ZNo", "Status", "sFile", "sDt"};
    std::vector<std::array<std::string, 5>> lines{header};
    for (const auto& row : rows) {
        lines.push_back({row.EsdNo, row.ZNo, row.Status, row.sFile, row.sDt});
    }
    std::array<std::size_t, 5> widths{};
    for (const auto& line : lines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            widths[i] = std::max(widths[i], line[i].size());
        }
    }
    for (const auto& line : lines) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // The last column is not padded, so no line ends in spaces.
            text += i + 1 < line.size() ? line[i] + std::string(widths[i] - line[i].size() + 2, ' ') : line[i];
        }
        std::cout << text << "\n";
    }
}

// Reads only the database. No JobStation is made, so listing goes ahead while a station runs for
// the home.
int listReports(const std::string& home, Args& args) {
    const auto data = OpenStationData(home);
    const auto serial = args.option("--esd");
    const bool asJson = args.flag("--json");
    args.finish();
    const auto rows = data->ListSRpt(serial.value_or(""));
    if (asJson) {
        std::cout << JsonLine(SrptListDocument(rows)) << std::flush;
    } else {
        printTable(rows);
    }
    return kExitDone;
}

// The serials are checked against the ESDs in the database before JobStation takes the home's
// claim, so a wrong --esd is refused without starting a station.
int sendReports(const std::string& home, Args& args) {
    const auto data = OpenStationData(home);
    const std::vector<std::string> serials = ChosenSerials(args, data->ListEsd());
    const auto zOption = args.option("--z");
    const int upTo = zOption ? WholeNumberArgument(*zOption, "--z") : -1;  // -1: each ESD's newest S report
    args.finish();

    JobStation job(home);
    Station& station = job.station();
    std::vector<TSRptRec> rows;
    for (const auto& esd : ChosenEsds(station.config(), serials)) {
        // With --z, every chosen ESD is sent up to that Z. Its stored row is used when there is
        // one, else an empty row; either way EsdNo and ZNo are set to the ESD and the asked Z.
        if (upTo >= 0) {
            TSRptRec row = station.data().GetSRpt(esd.EsdNo, upTo).value_or(TSRptRec{});
            row.EsdNo = esd.EsdNo;
            row.ZNo = FourDigits(upTo);
            rows.push_back(row);
            continue;
        }
        // Without --z, the last row ListSRpt returns for the ESD is taken as its newest S report.
        const auto reports = station.data().ListSRpt(esd.EsdNo);
        if (reports.empty()) {
            // An ESD without S reports is mentioned and skipped, so no row of it reaches the send.
            std::cout << esd.EsdNo << ": no S report to send\n";
            continue;
        }
        rows.push_back(reports.back());
    }
    // SendSelectedReports gets one row for each ESD that has something to send. SummaryExit prints
    // its tally and gives the exit code.
    return SummaryExit("srpt send", SendSelectedReports(station, rows));
}

// As with send, the serials are read and checked before JobStation claims the home for the
// lost-day search.
int checkLost(const std::string& home, Args& args) {
    const auto data = OpenStationData(home);
    const std::vector<std::string> serials = ChosenSerials(args, data->ListEsd());
    args.finish();
    JobStation job(home);
    return SummaryExit("srpt check-lost", CheckLostZReports(job.station(), serials));
}

// Only the settings are changed. The ESD must be in the station database, but no station claim is
// taken, so a running station does not refuse this.
int sendFrom(const std::string& home, Args& args) {
    const std::string serial = args.take("serial");
    const int firstZ = WholeNumberArgument(args.take("Z number"), "send-from");
    args.finish();
    const auto data = OpenStationData(home);
    const EsdList esds = data->ListEsd();
    const bool known =
        std::any_of(esds.begin(), esds.end(), [&](const TCommInfoRec& esd) { return esd.EsdNo == serial; });
    if (!known) {
        throw UsageError("no ESD " + serial + " is configured (see sealdesk esd list)");
    }
    // SaveSendFromZ gets a map holding just this ESD. If the file cannot be written, the command
    // prints a message and exits 1.
    if (!SaveSendFromZ(home, {{serial, firstZ}})) {
        std::cerr << "sealdesk: the settings file could not be written\n";
        return kExitFailed;
    }
    std::cout << serial << ": the next upload starts at Z " << firstZ << "\n";
    return kExitDone;
}

}  // namespace

// Each action gets the remaining arguments by reference and finishes them itself. An action word
// that matches none of them is a usage error.
int SRptCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const std::string action = args.take("srpt action (list, send, check-lost, send-from)");
    if (action == "list") {
        return listReports(home, args);
    }
    if (action == "send") {
        return sendReports(home, args);
    }
    if (action == "check-lost") {
        return checkLost(home, args);
    }
    if (action == "send-from") {
        return sendFrom(home, args);
    }
    throw UsageError("unknown srpt action '" + action + "' (see sealdesk srpt --help)");
}

}  // namespace seal::station::cli
