#pragma once

// The device operations several parts of the station share: the activity
// check that launches status checks, the status fetch, the information
// refresh, the reachability check and the clock synchronisation. Each talks
// to the ESD through the device library's exports and records what it learns
// in the station's EsdState.

#include <chrono>
#include <functional>
#include <string>

#include "common/esdinfo.h"
#include "platform/clock.h"
#include "sealdesk/core/esdentry.h"
#include "sealdesk/core/esdstate.h"

namespace seal::station {

// What the operations need from the station, wired in by it. The ESD list is
// read under the station lock.
struct DeviceContext {
    EsdState& state;
    const EsdList& esds;  // the station ESD list
    Clock& clock;
    bool testMode = false;  // TEST mode: no information is fetched from the ESD
    ReachProbe reachProbe = ReachProbe::Icmp;
    std::string tempFolder;  // the home's Temp folder, ending with "/"
};

// Starts the status check of one ESD; receives its own copy of the entry.
using StatusCheckStarter = std::function<void(TCommInfoRec esd)>;

// The activity timer's check of one serial, under the station lock. A serial
// idle for more than one whole second that is in the station ESD list gets a
// status check (startCheck is called under the station lock); a serial seen
// for the first time is entered, stamped now, and gets none. True when a
// check was started.
bool CheckEsdActivity(const DeviceContext& context, const std::string& EsdNo, const StatusCheckStarter& startCheck);

// Under the status-fetch lock: GetESDStatus into reply (its text), then the
// first three character pairs as the status bytes of the exception list (a
// pair that is not hexadecimal counts as 8 for the first, 0 for the others).
// The library's result: 0 done.
int FetchEsdStatus(const DeviceContext& context, const std::string& EsdNo, std::string& reply);

// Fills info from the ESD. -1 without any library call in TEST mode or without
// an information object; -1 when the ESD is unreachable or GetEsdInfo fails;
// else 0. The temporary information file is gone on every way out.
int RefreshEsdInfo(const DeviceContext& context, TEsdInformation* info, const TCommInfoRec& esd);

// A USB ESD is reachable when ChkUsbDev answers 0; a TCP ESD when its address
// answers an ICMP echo (up to three, 50 ms apart) or, with the TCP probe or
// where ICMP is not permitted, accepts a connection on its port. The result is
// stored in the reachability list.
bool CheckEsdReachable(const DeviceContext& context, const TCommInfoRec& esd);

// Sets the ESD's clock to serverTime when they differ by more than 60 whole
// seconds. True when the clock is right or was set; logs the failures and a
// setting's outcome.
bool SyncEsdClock(const TCommInfoRec& esd, std::chrono::system_clock::time_point serverTime);

}  // namespace seal::station
