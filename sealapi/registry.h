#pragma once

// The connection registry: serial number -> how to reach that ESD. It lives
// for the process, grows by registration and never shrinks. Exports work on a
// copy of an entry; only the setting exports and the Z-number bookkeeping
// write into it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/esdserial.h"

namespace seal {

class TUsbClientClass;

inline constexpr std::uint32_t kKindUsb = 1;

struct TCommInfoRec {
    EsdSerial EsdNo;  // trimmed; names the ESD's record folders and files
    std::string IpAddr;  // IPv4 address, or the USB device name for kind 1
    std::uint32_t IpPort = 0;
    std::string aesKey;  // 64 hexadecimal digits; never logged
    std::uint32_t kind = 0;
    std::uint32_t lastZSend = 0;
    bool flgPopDlg = true;
    bool flgSyncDt = false;
    std::string usbDevName;
    std::shared_ptr<TUsbClientClass> UsbClient;  // the long-lived client of a USB entry
    std::uint32_t flags = 0;
};

class ConnectionRegistry {
public:
    // Registers or updates (address, port, key, kind; lastZSend back to 0;
    // flags kept). A USB entry gets a new client; a TCP entry none. The
    // serial is stored trimmed; one that trims to nothing is not registered.
    void Register(const EsdSerial& serial, std::string_view ipAddr, std::uint32_t port, const std::string& aesKey,
                  std::uint32_t kind);
    // Entries hold trimmed serials, so a serial read by the device exports'
    // rule (trimmed) and one read as given find the same entry exactly when
    // they are equal. Find gives a copy of the entry.
    std::optional<TCommInfoRec> Find(const EsdSerial& serial) const;
    // Changes the entry with this serial; false when there is none.
    bool Update(const EsdSerial& serial, const std::function<void(TCommInfoRec&)>& change);
    bool Contains(const EsdSerial& serial) const;
    // Drops every USB client; the entries stay.
    void FreeUsbClients();
    std::size_t Size() const;
    // Copies of every entry in registration order (the console lists and saves them).
    std::vector<TCommInfoRec> Entries() const;

private:
    const TCommInfoRec* entryOf(const EsdSerial& serial) const;
    TCommInfoRec* entryOf(const EsdSerial& serial);

    mutable std::mutex mutex_;
    std::vector<TCommInfoRec> entries_;
};

ConnectionRegistry& Registry();

}  // namespace seal
