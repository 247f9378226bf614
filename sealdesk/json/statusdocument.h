#pragma once

// The document of `sealdesk status --json`: each configured ESD as the
// station last saw it, for monitoring. Whoever asked the ESDs fills the
// reports; the document is built from them alone.

#include <optional>
#include <string>
#include <vector>

#include "sealdesk/device/esdentry.h"
#include "sealdesk/json/jsontext.h"

namespace seal::station {

// How far the questions to one ESD got.
enum class EsdReach { NotReachable, StatusUnread, InfoUnread, Read };

// What was learnt of one ESD; the key is never part of it.
struct EsdStatusReport {
    std::string esdNo;
    std::string name;
    std::string connection;  // "tcp HOST:PORT" or "usb DEVICE"
    EsdReach reach = EsdReach::NotReachable;
    std::string statusReply;  // the failed status request's reply (StatusUnread)
    std::string statusBytes;  // six hexadecimal digits (Read)
    std::string statusText;   // "000 000 000" (Read)
    std::vector<std::string> activeStatusTexts;
    std::string clock;  // "yyyy-mm-dd hh:mm" of the ESD
    std::string dailySignatures;
    std::string totalSignatures;
    std::string totalZReports;
};

// "tcp HOST:PORT" or "usb DEVICE".
std::string EsdConnectionText(const TCommInfoRec& esd);

// What the station running for the home says of itself (Station::notices).
struct StationReport {
    bool running = false;
    std::vector<std::string> notices;
};

// {"esds": [...]}, one object per ESD in the order given; the fields after
// "state" are null unless the ESD was read. With a station report, then
// "station": {"running": ..., "notices": [...]}.
Json StatusDocument(const std::vector<EsdStatusReport>& esds, const std::optional<StationReport>& station = {});

}  // namespace seal::station
