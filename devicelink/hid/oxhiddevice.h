#pragma once

// TOxHidDevice: the library's HID devices. It lists every HID device whose
// serial-number string contains "OXMAR", keyed by that string, writes output
// reports to them and collects their input reports per device. The list is
// rebuilt whenever the backend reports that devices came or went.
//
// Thread safety: every member may be called from any thread. Input reports
// are appended on the backend's reading threads while a caller polls Read;
// Read returns a consistent snapshot.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/hid/hidbackend.h"

namespace seal {

class TOxHidDevice {
public:
    static constexpr std::string_view kSerialFilter = "OXMAR";
    static constexpr int kWriteAttempts = 3;

    // Enumerates at once and follows device changes from then on.
    explicit TOxHidDevice(std::shared_ptr<HidBackend> backend);
    ~TOxHidDevice();
    TOxHidDevice(const TOxHidDevice&) = delete;
    TOxHidDevice& operator=(const TOxHidDevice&) = delete;

    // Keys of the listed devices, in list order.
    std::vector<std::string> GetDeviceNames() const;
    // Index of the first device whose key equals key exactly; -1 when none or key is empty.
    int IndexOfDevice(std::string_view key) const;
    // Sends data[0 .. length) as one output report to the device, after
    // emptying its receive buffer. False when the key is unknown, the data do
    // not fit the output report, or all three write attempts fail.
    bool Write(std::string_view key, std::span<const std::uint8_t> data, std::size_t length);
    // Everything the device delivered since the last Write to it; empty for an unknown key.
    std::vector<std::uint8_t> Read(std::string_view key) const;

    // Checks every device in again and enumerates anew (the device-change handling).
    void Reenumerate();

    // The report ID for a write of length bytes: among the capabilities whose
    // report count is at least length + 1, the one that exceeds it by the
    // least; 0 when none fits.
    static std::uint8_t ChooseReportId(const std::vector<HidValueCaps>& caps, std::size_t length);

private:
    struct ReceiveBuffer {
        mutable std::mutex mutex;
        std::vector<std::uint8_t> bytes;
    };
    struct Device {
        std::string key;
        std::shared_ptr<ReceiveBuffer> buffer;
        std::unique_ptr<HidDeviceHandle> handle;
    };

    void enumerate();
    const Device* find(std::string_view key) const;

    std::shared_ptr<HidBackend> backend_;
    mutable std::shared_mutex mutex_;  // guards devices_; input handlers never take it
    std::vector<Device> devices_;
};

// The library-wide object, created with the hidapi backend on first use.
TOxHidDevice& LibraryHidDevice();

}  // namespace seal
