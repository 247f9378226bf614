/*
 * A fake HID backend for tests. The test adds FakeHidDevice objects, Enumerate lists them by path
 * and serial, and Open finds one by path, attaches the library's input handler and returns a
 * handle whose writes reach that device. Each write is recorded and may be made to fail; otherwise
 * it goes to the responder, and the responder's answer is fed back at once through deliver as
 * zero-padded input reports. Destroying the handle detaches the device, waiting for any delivery
 * under way. LinkResponder turns a frame-level handler into a responder.
 */
#include "tests/devicelink/fakehid.h"

#include <algorithm>

namespace seal::test {

class FakeHidHandle final : public HidDeviceHandle {
public:
    // The handle shares ownership, so the device outlives a remove() while it is still open.
    explicit FakeHidHandle(std::shared_ptr<FakeHidDevice> device) : device_(std::move(device)) {}
    // Closing the handle is the only path that calls detach.
    ~FakeHidHandle() override { device_->detach(); }

    std::size_t OutputReportLength() const override { return device_->traits().outputReportLength; }
    std::vector<HidValueCaps> OutputValueCaps() const override { return device_->traits().caps; }
    bool WriteReport(std::span<const std::uint8_t> report) override { return device_->write(report); }

private:
    std::shared_ptr<FakeHidDevice> device_;
};

FakeHidDevice::FakeHidDevice(FakeHidDeviceTraits traits) : traits_(std::move(traits)) {}

void FakeHidDevice::setResponder(Responder responder) {
    std::lock_guard guard(mutex_);
    responder_ = std::move(responder);
}

void FakeHidDevice::failWrites(int n) {
    std::lock_guard guard(mutex_);
    failWrites_ = n;
}

std::vector<std::vector<std::uint8_t>> FakeHidDevice::written() const {
    std::lock_guard guard(mutex_);
    return written_;
}

int FakeHidDevice::writeCalls() const {
    std::lock_guard guard(mutex_);
    return writeCalls_;
}

bool FakeHidDevice::isOpen() const {
    std::lock_guard guard(mutex_);
    // True from attach to detach. A second Open replaces the handler, and a single detach then
    // clears it.
    return handler_ != nullptr;
}

int FakeHidDevice::openCount() const {
    std::lock_guard guard(mutex_);
    return openCount_;
}

void FakeHidDevice::attach(HidBackend::InputHandler handler) {
    std::lock_guard guard(mutex_);
    // Kept in a shared_ptr so that deliver can copy it and call it after releasing mutex_.
    handler_ = std::make_shared<HidBackend::InputHandler>(std::move(handler));
    // Counts every attach, reopens included.
    ++openCount_;
}

void FakeHidDevice::detach() {
    // Waits for a delivery in progress, as closing a device waits for its reading thread.
    std::lock_guard delivering(deliverMutex_);
    std::lock_guard guard(mutex_);
    handler_.reset();
}

void FakeHidDevice::deliver(std::span<const std::uint8_t> bytes) {
    std::lock_guard delivering(deliverMutex_);
    std::shared_ptr<HidBackend::InputHandler> handler;
    {
        std::lock_guard guard(mutex_);
        handler = handler_;
    }
    // Empty input sends nothing, not even one padded report.
    if (!handler || bytes.empty()) {
        return;
    }
    // Clamped to at least 1 so the loop always advances. With 150 bytes and a payload of 64 it
    // sends three reports: 64 bytes, 64 bytes, then 22 bytes followed by 42 zeros.
    const std::size_t size = std::max<std::size_t>(traits_.inputPayloadSize, 1);
    for (std::size_t pos = 0; pos < bytes.size(); pos += size) {
        std::vector<std::uint8_t> payload(size, 0);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), std::min(size, bytes.size() - pos),
                    payload.begin());
        (*handler)(payload);
    }
}

bool FakeHidDevice::write(std::span<const std::uint8_t> report) {
    Responder responder;
    {
        std::lock_guard guard(mutex_);
        ++writeCalls_;
        // Recorded before the failure check, so failed writes also appear in written() and
        // writeCalls().
        written_.emplace_back(report.begin(), report.end());
        if (failWrites_ > 0) {
            --failWrites_;
            return false;
        }
        // The responder is copied and then called outside mutex_, so it and the input handler can
        // use the device's getters without deadlocking.
        responder = responder_;
    }
    if (responder) {
        const std::vector<std::uint8_t> answer = responder(report);
        // The answer arrives synchronously on the writer's thread, before write returns true. An
        // empty answer delivers nothing.
        deliver(answer);
    }
    return true;
}

std::shared_ptr<FakeHidDevice> FakeHidBackend::add(FakeHidDeviceTraits traits) {
    if (traits.path.empty()) {
        // The default path is derived from the serial, and Open matches on it.
        traits.path = "fake:" + traits.serial;
    }
    auto device = std::make_shared<FakeHidDevice>(std::move(traits));
    std::lock_guard guard(mutex_);
    devices_.push_back(device);
    return device;
}

void FakeHidBackend::remove(const std::string& serial) {
    std::lock_guard guard(mutex_);
    // Drops every device with that serial. Handles that are already open keep their device alive.
    std::erase_if(devices_, [&](const auto& device) { return device->traits().serial == serial; });
}

void FakeHidBackend::notifyChange() {
    // onChange_ runs while handlerMutex_ is held, so the handler must not call SetChangeHandler or
    // hasChangeHandler.
    std::lock_guard guard(handlerMutex_);
    if (onChange_) {
        onChange_();
    }
}

bool FakeHidBackend::hasChangeHandler() const {
    std::lock_guard guard(handlerMutex_);
    return static_cast<bool>(onChange_);
}

std::vector<HidDeviceInfo> FakeHidBackend::Enumerate() {
    std::lock_guard guard(mutex_);
    std::vector<HidDeviceInfo> list;
    for (const auto& device : devices_) {
        list.push_back({device->traits().path, device->traits().serial});
    }
    return list;
}

std::unique_ptr<HidDeviceHandle> FakeHidBackend::Open(const HidDeviceInfo& info, InputHandler onInput) {
    std::shared_ptr<FakeHidDevice> device;
    {
        std::lock_guard guard(mutex_);
        // There is no early break: if two devices share a path, the last one added wins.
        for (const auto& candidate : devices_) {
            if (candidate->traits().path == info.Path) {
                device = candidate;
            }
        }
    }
    if (!device) {
        // An unknown path attaches nothing and returns null.
        return nullptr;
    }
    device->attach(std::move(onInput));
    return std::make_unique<FakeHidHandle>(device);
}

void FakeHidBackend::SetChangeHandler(ChangeHandler onChange) {
    std::lock_guard guard(handlerMutex_);
    onChange_ = std::move(onChange);
}

std::optional<LinkFrameView> ReadLinkFrame(std::span<const std::uint8_t> bytes) {
    esdsim::LinkScanResult scan = esdsim::scanLinkFrame(bytes);
    // Anything other than a complete, checked frame counts as no frame.
    if (scan.result != esdsim::LinkScan::Frame) {
        return std::nullopt;
    }
    return std::move(scan.frame);
}

FakeHidDevice::Responder LinkResponder(std::string ecrNo, LinkHandler handler) {
    return [ecrNo = std::move(ecrNo), handler = std::move(handler)](std::span<const std::uint8_t> report) {
        // Expects at least the report-ID byte; the frame is read from what follows it.
        const auto request = ReadLinkFrame(report.subspan(1));  // past the report-ID byte
        if (!request) {
            return std::vector<std::uint8_t>{};
        }
        const auto answer = handler(*request);
        if (!answer) {
            return std::vector<std::uint8_t>{};
        }
        // The reply echoes the request's packageNo and carries the handler's command and data,
        // framed with this responder's ecrNo.
        return MakeLinkFrame(ecrNo, answer->command, request->packageNo, answer->data);
    };
}

}  // namespace seal::test
