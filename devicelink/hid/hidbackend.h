#pragma once

// The HID access under TOxHidDevice, as an interface: the hidapi backend
// (hidapibackend.h) drives real devices; tests hand in a fake one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace seal {

// An output value capability: the report that carries it and its count of values.
struct HidValueCaps {
    std::uint8_t ReportID = 0;
    int ReportCount = 0;
};

struct HidDeviceInfo {
    std::string Path;          // how the backend opens the device again
    std::string SerialNumber;  // the device's serial-number string (UTF-8)
};

// One opened device. Destroying it stops the delivery of its input reports
// before the destructor returns.
class HidDeviceHandle {
public:
    virtual ~HidDeviceHandle() = default;
    // Length of an output report in bytes, report-ID byte included.
    virtual std::size_t OutputReportLength() const = 0;
    virtual std::vector<HidValueCaps> OutputValueCaps() const = 0;
    // Writes one whole output report (byte 0 is the report ID); true when written.
    virtual bool WriteReport(std::span<const std::uint8_t> report) = 0;
};

class HidBackend {
public:
    // Payload of one input report, without its report-ID byte. Called on the
    // backend's reading thread.
    using InputHandler = std::function<void(std::span<const std::uint8_t> payload)>;
    // A HID device arrived or went away. Called on the backend's own thread.
    using ChangeHandler = std::function<void()>;

    virtual ~HidBackend() = default;
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // nullptr when the device cannot be opened.
    virtual std::unique_ptr<HidDeviceHandle> Open(const HidDeviceInfo& device, InputHandler onInput) = 0;
    // Replaces the change handler; an empty one stops the calls. Returns only
    // when no call of the previous handler is running.
    virtual void SetChangeHandler(ChangeHandler onChange) = 0;
};

// The real devices, through hidapi's hidraw backend.
std::shared_ptr<HidBackend> MakeHidapiBackend();

}  // namespace seal
