#pragma once

// Hands one ESD of the station to the device library: its connection
// parameters and the station's pop-up and clock-sync flags. The library's
// registry never forgets a serial; registering again updates it.

#include "sealdesk/device/esdentry.h"

namespace seal::station {

void RegisterEsdWithLibrary(const TCommInfoRec& esd, bool popDlg, bool syncDt);

// The device library's own windows (its message box for ESD texts and its
// question) are for business programs without windows of their own. The
// station keeps them away, before its first library call: a worker must
// never wait on a box the library opens on its thread, and the headless
// station shows nothing. The texts go to the library's log, the question gets
// its configured answer.
void KeepLibraryWindowsAway();

}  // namespace seal::station
