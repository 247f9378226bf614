/*
 * Refreshes one ESD for display in a single conversation. A failed probe returns Unreachable. A
 * skipped or failed information read is logged and returns InfoFailed; otherwise Done, with info
 * filled.
 */
#include "sealdesk/core/esdrefresh.h"

#include "common/locale.h"
#include "common/pubfunc.h"

namespace seal::station {

EsdRefresh RefreshEsdForDisplay(Station& station, const TCommInfoRec& esd, TEsdInformation& info) {
    EsdDevice& device = station.device();
    const EsdConversation talk = device.talk(esd);
    if (!device.probe(talk)) {
        return EsdRefresh::Unreachable;
    }
    // Nothing is fetched from the ESD in TEST mode.
    if (station.testMode() || !device.information(talk, info)) {
        LogLine(Text("sGetEsdInfoFail"));
        return EsdRefresh::InfoFailed;
    }
    return EsdRefresh::Done;
}

}  // namespace seal::station
