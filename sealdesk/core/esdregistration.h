#pragma once

// Hands one ESD of the station to the device library: its connection
// parameters and the station's pop-up and clock-sync flags. The library's
// registry never forgets a serial; registering again updates it.

#include "sealdesk/core/esdentry.h"

namespace seal::station {

void RegisterEsdWithLibrary(const TCommInfoRec& esd, bool popDlg, bool syncDt);

}  // namespace seal::station
