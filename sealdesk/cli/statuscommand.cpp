// sealdesk status: each configured ESD as the station sees it now: reachable
// or not, its status bytes with their meanings, its clock and counters.

#include <cstdio>
#include <iostream>

#include "common/esdinfo.h"
#include "common/signaturerec.h"
#include "sealapi/sealapi.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/deviceops.h"
#include "sealdesk/core/esdregistration.h"

namespace seal::station::cli {
namespace {

constexpr const char* kUsage =
    "usage: sealdesk [--home DIR] status\n"
    "  asks every configured ESD for its status and information and prints them;\n"
    "  exit 1 when an ESD cannot be reached or does not answer.\n";

std::string connectionOf(const TCommInfoRec& esd) {
    return esd.isUsb() ? "usb " + esd.usbDevName : "tcp " + esd.IpAddr + ":" + std::to_string(esd.IpPort);
}

// One ESD's block; false when it could not be reached or read.
bool printEsd(const DeviceContext& context, const TCommInfoRec& esd) {
    std::cout << esd.EsdNo << "  " << connectionOf(esd) << (esd.EsdName.empty() ? "" : "  " + esd.EsdName) << "\n";
    if (!CheckEsdReachable(context, esd)) {
        std::cout << "  not reachable\n";
        return false;
    }
    std::string reply;
    if (FetchEsdStatus(context, esd.EsdNo, reply) != 0) {
        std::cout << "  reachable, but the status could not be read: " << reply << "\n";
        return false;
    }
    TEsdInformation info;
    if (RefreshEsdInfo(context, &info, esd) != 0) {
        std::cout << "  reachable, but the information could not be read\n";
        return false;
    }
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02X%02X%02X", info.Sta1, info.Sta2, info.Sta3);
    std::cout << "  reachable, status " << StatusText(bytes).value_or(bytes) << "\n";
    for (const auto text : info.ActiveStatusTexts()) {
        std::cout << "    " << text << "\n";
    }
    std::printf("  clock %04d-%02d-%02d %02d:%02d   signatures today %s, in all %s   Z reports %s\n",
                info.Date.year, info.Date.month, info.Date.day, info.Time.hour, info.Time.minute,
                info.DailySignatures.c_str(), info.TotalSignatures.c_str(), info.TotalZReports.c_str());
    return true;
}

}  // namespace

int StatusCommand(const std::string& home, Args args) {
    if (args.wantsHelp()) {
        std::cout << kUsage;
        return kExitDone;
    }
    args.finish();
    auto data = OpenStationData(home);
    const TConfigRec config = ReadConfig(home);
    const EsdList esds = data->ListEsd();
    if (esds.empty()) {
        std::cout << "No ESD is configured. Add one with: sealdesk esd add SERIAL --tcp HOST:PORT --key -\n";
        return kExitDone;
    }
    for (const auto& esd : esds) {
        RegisterEsdWithLibrary(esd, config.flgPopDlg, config.flgSyncDT);
    }
    CreateCommObj();
    EsdState state;
    state.Reset(esds);
    const DeviceContext context{state, esds, systemClock(), false, config.reachProbe, home + "Temp/"};
    bool allAnswered = true;
    for (const auto& esd : esds) {
        allAnswered = printEsd(context, esd) && allAnswered;
    }
    return allAnswered ? kExitDone : kExitFailed;
}

}  // namespace seal::station::cli
