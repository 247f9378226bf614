#pragma once

// A HID backend for tests: devices made up by the test, each with a responder
// that answers every output report with input bytes, delivered as input
// reports of a fixed payload size (the last one zero-padded, as a device pads
// its reports). Also the device-side reading and writing of link frames (the
// simulator's, kept apart from the library's own so that the two check each
// other).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/hid/hidbackend.h"
#include "tools/esdsim/linkframe.h"

namespace seal::test {

struct FakeHidDeviceTraits {
    std::string serial{};
    std::string path{};                              // defaults to "fake:" + serial
    std::size_t outputReportLength = 1025;           // report-ID byte included
    std::vector<HidValueCaps> caps{{0, 1024}};
    std::size_t inputPayloadSize = 64;
};

class FakeHidDevice {
public:
    // Gets each output report as written (report-ID byte first); returns the
    // bytes the device answers with (nothing: it stays silent).
    using Responder = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> report)>;

    explicit FakeHidDevice(FakeHidDeviceTraits traits);

    const FakeHidDeviceTraits& traits() const { return traits_; }
    void setResponder(Responder responder);
    // The next n writes fail.
    void failWrites(int n);
    // Output reports written so far (failed writes included), oldest first.
    std::vector<std::vector<std::uint8_t>> written() const;
    int writeCalls() const;
    // Sends bytes as input reports now, on the caller's thread (a device
    // speaking on its own); nothing when the device is not open.
    void deliver(std::span<const std::uint8_t> bytes);
    bool isOpen() const;
    int openCount() const;

private:
    friend class FakeHidBackend;
    friend class FakeHidHandle;
    void attach(HidBackend::InputHandler handler);
    void detach();
    bool write(std::span<const std::uint8_t> report);

    const FakeHidDeviceTraits traits_;
    mutable std::mutex mutex_;          // guards everything below but handler_ calls
    Responder responder_;
    int failWrites_ = 0;
    int writeCalls_ = 0;
    int openCount_ = 0;
    std::vector<std::vector<std::uint8_t>> written_;
    std::shared_ptr<HidBackend::InputHandler> handler_;
    std::mutex deliverMutex_;           // one delivery at a time, as one reading thread would
};

class FakeHidBackend final : public HidBackend {
public:
    // Adds a present device; the library sees it at its next enumeration.
    std::shared_ptr<FakeHidDevice> add(FakeHidDeviceTraits traits);
    void remove(const std::string& serial);
    // Tells the listener that devices came or went.
    void notifyChange();
    bool hasChangeHandler() const;

    std::vector<HidDeviceInfo> Enumerate() override;
    std::unique_ptr<HidDeviceHandle> Open(const HidDeviceInfo& device, InputHandler onInput) override;
    void SetChangeHandler(ChangeHandler onChange) override;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeHidDevice>> devices_;
    mutable std::mutex handlerMutex_;
    ChangeHandler onChange_;
};

// The device's side of the link.
using LinkFrameView = esdsim::LinkFrame;

// CRC-16/XMODEM bit by bit, from its definition.
inline std::uint16_t ReferenceCrc(std::span<const std::uint8_t> bytes) {
    return esdsim::linkCrc(bytes);
}
// A well-formed frame.
inline std::vector<std::uint8_t> MakeLinkFrame(std::string_view ecrNo, std::uint32_t command, std::uint8_t packageNo,
                                               std::span<const std::uint8_t> data) {
    return esdsim::buildLinkFrame(ecrNo, command, packageNo, data);
}
// The frame at the start of bytes, checks included; nothing when it is not one.
std::optional<LinkFrameView> ReadLinkFrame(std::span<const std::uint8_t> bytes);

// A responder that reads the link frame of each output report and answers
// with the frame the handler gives (its PackageNo is the request's). The
// handler returns nothing to stay silent.
struct LinkAnswer {
    std::uint32_t command = 0x800E0000u;
    std::vector<std::uint8_t> data;
};
using LinkHandler = std::function<std::optional<LinkAnswer>(const LinkFrameView& request)>;
FakeHidDevice::Responder LinkResponder(std::string ecrNo, LinkHandler handler);

}  // namespace seal::test
