#pragma once

// The device operations several parts of the station share: the activity
// check that launches status checks, the status fetch, the information
// refresh, the reachability check and the clock synchronisation. Each talks
// to the ESD through the device library's exports and records what it learns
// in the station's EsdState.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "common/esdinfo.h"
#include "platform/clock.h"
#include "sealdesk/device/esdentry.h"
#include "sealdesk/device/esdstate.h"

namespace seal::station {

// What the operations need from the station, wired in by it.
struct DeviceContext {
    EsdState& state;
    EsdList esds;  // the station ESD list when the context was made
    Clock& clock;
    bool testMode = false;  // TEST mode: no information is fetched from the ESD
    ReachProbe reachProbe = ReachProbe::Icmp;
    std::string tempFolder;  // the home's Temp folder, ending with "/"
};

// Starts the status check of one ESD; receives its own copy of the entry.
using StatusCheckStarter = std::function<void(TCommInfoRec esd)>;

// The activity timer's check of one serial. A serial idle for more than one
// whole second that is in the station ESD list gets a status check; a serial
// seen for the first time is entered, stamped now, and gets none. True when a
// check was started. No lock is held while startCheck runs.
bool CheckEsdActivity(const DeviceContext& context, const std::string& EsdNo, const StatusCheckStarter& startCheck);

// GetESDStatus's text; none when the ESD did not answer.
std::optional<std::string> ReadEsdStatusReply(const std::string& EsdNo);

// ReadEsdStatusReply into reply, then its status bytes into the exception
// list (an unreadable reply as blocked). 0 done, -1 when the ESD did not answer.
// Callers inside the station hold the ESD's connection (EsdDevice::talk).
int FetchEsdStatus(const DeviceContext& context, const std::string& EsdNo, std::string& reply);

// GetEsdInfo into a working file (gone on every way out), read into info.
bool ReadEsdInformation(const std::string& tempFolder, const std::string& EsdNo, TEsdInformation& info);

// Fills info from the ESD. -1 without any library call in TEST mode or without
// an information object; -1 when the ESD is unreachable or GetEsdInfo fails;
// else 0. The temporary information file is gone on every way out.
int RefreshEsdInfo(const DeviceContext& context, TEsdInformation* info, const TCommInfoRec& esd);

// A USB ESD is reachable when ChkUsbDev answers 0; a TCP ESD when its address
// answers an ICMP echo (up to three, 50 ms apart) or, with the TCP probe or
// where ICMP is not permitted, accepts a connection on its port.
bool ProbeEsd(ReachProbe probe, const TCommInfoRec& esd, Clock& clock);

// ProbeEsd, with the result stored in the reachability list.
bool CheckEsdReachable(const DeviceContext& context, const TCommInfoRec& esd);

// Sets the ESD's clock to serverTime when they differ by more than 60 whole
// seconds. True when the clock is right or was set; logs the failures and a
// setting's outcome.
bool SyncEsdClock(const TCommInfoRec& esd, std::chrono::system_clock::time_point serverTime);

}  // namespace seal::station
