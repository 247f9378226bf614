#pragma once

// One lock per device connection. An ESD takes one conversation at a time, so
// everything that talks to it (a document from its status read through its
// signature, "?", X, Z, re-feed, a status check, a service window) holds the
// lock of the connection it is reached through: a TCP ESD's own, or the one
// of the USB device that several ESDs may share. Nothing else is serialised:
// two ESDs on two connections talk at the same time.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sealdesk/device/esdentry.h"

namespace seal::station {

class ConnectionLocks {
public:
    // The lock of the connection the ESD is reached through, held until the
    // returned object goes. Never held across a question to a person.
    std::unique_lock<std::mutex> hold(const TCommInfoRec& esd);
    // The same when the connection is free now; a lock that owns nothing when
    // another conversation has it.
    std::unique_lock<std::mutex> tryHold(const TCommInfoRec& esd);

    // The name of the connection: "usb:" and the device name, or "tcp:" and the serial.
    static std::string ConnectionOf(const TCommInfoRec& esd);

private:
    std::mutex& lockOf(const std::string& connection);

    std::mutex mutex_;  // guards the map only
    std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

}  // namespace seal::station
