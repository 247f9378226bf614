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

namespace seal {

class TUsbClientClass;

inline constexpr std::uint32_t kKindUsb = 1;

struct TCommInfoRec {
    std::string EsdNo;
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

// Blanks and control characters removed from both ends, as the device exports
// compare serial numbers.
std::string TrimSerial(std::string_view serial);

class ConnectionRegistry {
public:
    // Registers or updates (address, port, key, kind; lastZSend back to 0;
    // flags kept). A USB entry gets a new client; a TCP entry none. A serial
    // that trims to nothing is not registered.
    void Register(const std::string& esdNo, const std::string& ipAddr, std::uint32_t port, const std::string& aesKey,
                  std::uint32_t kind);
    // A copy of the entry whose serial equals the trimmed argument.
    std::optional<TCommInfoRec> Find(std::string_view serial) const;
    // Changes the entry whose serial equals the argument exactly as given (the
    // setting exports do not trim); false when there is none.
    bool Update(std::string_view serial, const std::function<void(TCommInfoRec&)>& change);
    bool Contains(std::string_view serial) const;
    // Drops every USB client; the entries stay.
    void FreeUsbClients();
    std::size_t Size() const;

private:
    TCommInfoRec* exact(std::string_view serial);

    mutable std::mutex mutex_;
    std::vector<TCommInfoRec> entries_;
};

ConnectionRegistry& Registry();

}  // namespace seal
