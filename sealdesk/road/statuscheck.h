#pragma once

// The one-shot status check of an ESD that has been idle (TCheckEsdStatusThd):
// reachable or not, its status bytes, the 48-hour warning and the previous-Z
// notice it raises, and the connection status line the station shows.

#include "sealdesk/device/esdentry.h"
#include "sealdesk/core/station.h"

namespace seal::station {

void CheckEsdStatus(Station& station, const TCommInfoRec& esd);

}  // namespace seal::station
