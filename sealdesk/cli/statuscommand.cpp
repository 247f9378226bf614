// sealdesk status: each configured ESD as the station sees it now: reachable
// or not, its status bytes with their meanings, its clock and counters; as
// text for a person or as one JSON document (--json) for monitoring.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "common/esdinfo.h"
#include "common/signaturerec.h"
#include "sealapi/sealapi.h"
#include "platform/instance.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/stationclaim.h"
#include "sealdesk/device/deviceops.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/json/statusdocument.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] status [--json]\n"
    "  asks every configured ESD for its status and information and prints them\n"
    "  (--json: as one JSON document), and whether a station runs for the home\n"
    "  with what it says of itself where it works on in a lesser way (a setting\n"
    "  it could not take, a folder that takes no answers, documents held); exit 1\n"
    "  when an ESD cannot be reached or does not answer, or the running station\n"
    "  has something to say.\n";


// The reach is raised one step before each read, so a report that stops early says how far it got.
// An unreachable ESD keeps the report's initial reach.
EsdStatusReport askEsd(const DeviceContext& context, const TCommInfoRec& esd) {
    EsdStatusReport report;
    report.esdNo = esd.EsdNo;
    report.name = esd.EsdName;
    report.connection = EsdConnectionText(esd);
    if (!CheckEsdReachable(context, esd)) {
        return report;
    }
    report.reach = EsdReach::StatusUnread;
    if (FetchEsdStatus(context, esd.EsdNo, report.statusReply) != 0) {
        return report;
    }
    report.reach = EsdReach::InfoUnread;
    TEsdInformation info;
    if (RefreshEsdInfo(context, &info, esd) != 0) {
        return report;
    }
    report.reach = EsdReach::Read;
    char text[32];
    // The three status bytes become six hex digits; Sta1 0x01, Sta2 0x00 and Sta3 0x80 give
    // "010080". The same buffer is reused for the clock below.
    std::snprintf(text, sizeof text, "%02X%02X%02X", info.Sta1, info.Sta2, info.Sta3);
    report.statusBytes = text;
    // Bytes with no known meaning are shown as their hex string.
    report.statusText = StatusText(report.statusBytes).value_or(report.statusBytes);
    for (const auto active : info.ActiveStatusTexts()) {
        report.activeStatusTexts.emplace_back(active);
    }
    // Gives the form YYYY-MM-DD HH:MM from the ESD's date and time.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", info.Date.year, info.Date.month, info.Date.day,
                  info.Time.hour, info.Time.minute);
    report.clock = text;
    report.dailySignatures = info.DailySignatures;
    report.totalSignatures = info.TotalSignatures;
    report.totalZReports = info.TotalZReports;
    return report;
}

void printText(const EsdStatusReport& esd) {
    // The name column is left out when the ESD has no name.
    std::cout << esd.esdNo << "  " << esd.connection << (esd.name.empty() ? "" : "  " + esd.name) << "\n";
    // The three partial cases print one line and return, so counters and clock appear only for a
    // fully read ESD.
    switch (esd.reach) {
        case EsdReach::NotReachable:
            std::cout << "  not reachable\n";
            return;
        case EsdReach::StatusUnread:
            std::cout << "  reachable, but the status could not be read: " << esd.statusReply << "\n";
            return;
        case EsdReach::InfoUnread:
            std::cout << "  reachable, but the information could not be read\n";
            return;
        case EsdReach::Read:
            break;
    }
    std::cout << "  reachable, status " << esd.statusText << "\n";
    for (const auto& text : esd.activeStatusTexts) {
        std::cout << "    " << text << "\n";
    }
    std::cout << "  clock " << esd.clock << "   signatures today " << esd.dailySignatures << ", in all "
              << esd.totalSignatures << "   Z reports " << esd.totalZReports << "\n";
}

// The station running for the home, asked for its notices; a job that holds
// the home is no station.
StationReport askStation(const std::string& home) {
    StationReport report;
    const auto answer = askInstance(home, kStatusRequest);
    report.running = answer && answer->reply == kStationReply;
    if (report.running) {
        std::string_view text = answer->text;
        // Splits the reply on '\n': "a\nb" gives "a" and "b", a trailing newline adds no empty
        // notice, and "a\n\nb" gives an empty notice in the middle.
        while (!text.empty()) {
            const auto end = text.find('\n');
            report.notices.emplace_back(text.substr(0, end));
            // When no newline is left, the rest of the text is taken and the loop ends.
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    }
    return report;
}

void printStationText(const StationReport& station) {
    std::cout << (station.running ? "station running" : "no station running") << "\n";
    for (const auto& notice : station.notices) {
        std::cout << "  ! " << notice << "\n";
    }
}

void printJson(const std::vector<EsdStatusReport>& esds, const StationReport& station) {
    std::cout << JsonLine(StatusDocument(esds, station)) << std::flush;
}

}  // namespace

int StatusCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    const bool asJson = args.flag("--json");
    // Reads the --json flag before finish() is called on the arguments.
    args.finish();
    // The station is asked before any ESD is touched, so its part of the report is there even when
    // no ESD is configured.
    const StationReport station = askStation(home);
    auto data = OpenStationData(home);
    const TConfigRec config = ReadConfig(home);
    const EsdList esds = data->ListEsd();
    if (esds.empty()) {
        if (asJson) {
            printJson({}, station);
        } else {
            printStationText(station);
            std::cout << "No ESD is configured. Add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -\n";
        }
        // With no ESD, the exit depends only on the station's notices.
        return station.notices.empty() ? kExitDone : kExitFailed;
    }
    for (const auto& esd : esds) {
        // Every ESD is registered with the library before the communication object is created and
        // before any ESD is asked.
        RegisterEsdWithLibrary(esd, config.flgPopDlg, config.flgSyncDT);
    }
    CreateCommObj();
    EsdState state;
    state.Reset(esds);
    const DeviceContext context{state, esds, systemClock(), false, config.reachProbe, home + "Temp/"};
    std::vector<EsdStatusReport> reports;
    bool allAnswered = true;
    // The loop does not stop at a failure: every ESD is asked and reported.
    for (const auto& esd : esds) {
        reports.push_back(askEsd(context, esd));
        allAnswered = allAnswered && reports.back().reach == EsdReach::Read;
    }
    if (asJson) {
        printJson(reports, station);
    } else {
        printStationText(station);
        for (const auto& report : reports) {
            printText(report);
        }
    }
    // Exit 1 when any ESD stopped short of Read or the station gave notices.
    return allAnswered && station.notices.empty() ? kExitDone : kExitFailed;
}

}  // namespace seal::station::cli
