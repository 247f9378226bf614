#pragma once

// One ESD of the station: a row of table EsdSet as the station ESD list holds
// it. Workers and status threads each carry their own copy.

#include <cstdint>
#include <string>
#include <vector>

namespace seal::station {

inline constexpr std::int32_t kEsdKindTcp = 0;
inline constexpr std::int32_t kEsdKindUsb = 1;
inline constexpr std::int32_t kDefaultEsdPort = 5001;

struct TCommInfoRec {
    std::string EsdNo;       // the serial that names the ESD everywhere
    std::string EsdName;     // the operator's label, shown only
    std::string IpAddr;      // host or IPv4 address of a TCP ESD
    std::int32_t IpPort = kDefaultEsdPort;
    std::string aesKey;      // 64 hexadecimal digits; never logged or shown
    std::int32_t kind = kEsdKindTcp;
    std::string usbDevName;  // device name of a USB ESD
    bool flgSDManager = false;

    bool isUsb() const { return kind == kEsdKindUsb; }
};

using EsdList = std::vector<TCommInfoRec>;

// How a TCP ESD is probed for reachability ([Other] ReachProbe).
enum class ReachProbe {
    Icmp,  // an ICMP echo; the TCP connect where ICMP is not permitted
    Tcp,   // a TCP connect to the ESD's port
};

}  // namespace seal::station
