#include "tests/devicelink/fakehid.h"

#include <algorithm>

namespace seal::test {

class FakeHidHandle final : public HidDeviceHandle {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidDevice> device) : device_(std::move(device)) {}
    ~FakeHidHandle() override { device_->detach(); }

    std::size_t OutputReportLength() const override { return device_->spec().outputReportLength; }
    std::vector<HidValueCaps> OutputValueCaps() const override { return device_->spec().caps; }
    bool WriteReport(std::span<const std::uint8_t> report) override { return device_->write(report); }

private:
    std::shared_ptr<FakeHidDevice> device_;
};

FakeHidDevice::FakeHidDevice(FakeHidDeviceSpec spec) : spec_(std::move(spec)) {}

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
    return handler_ != nullptr;
}

int FakeHidDevice::openCount() const {
    std::lock_guard guard(mutex_);
    return openCount_;
}

void FakeHidDevice::attach(HidBackend::InputHandler handler) {
    std::lock_guard guard(mutex_);
    handler_ = std::make_shared<HidBackend::InputHandler>(std::move(handler));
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
    if (!handler || bytes.empty()) {
        return;
    }
    const std::size_t size = std::max<std::size_t>(spec_.inputPayloadSize, 1);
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
        written_.emplace_back(report.begin(), report.end());
        if (failWrites_ > 0) {
            --failWrites_;
            return false;
        }
        responder = responder_;
    }
    if (responder) {
        const std::vector<std::uint8_t> answer = responder(report);
        deliver(answer);
    }
    return true;
}

std::shared_ptr<FakeHidDevice> FakeHidBackend::add(FakeHidDeviceSpec spec) {
    if (spec.path.empty()) {
        spec.path = "fake:" + spec.serial;
    }
    auto device = std::make_shared<FakeHidDevice>(std::move(spec));
    std::lock_guard guard(mutex_);
    devices_.push_back(device);
    return device;
}

void FakeHidBackend::remove(const std::string& serial) {
    std::lock_guard guard(mutex_);
    std::erase_if(devices_, [&](const auto& device) { return device->spec().serial == serial; });
}

void FakeHidBackend::notifyChange() {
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
        list.push_back({device->spec().path, device->spec().serial});
    }
    return list;
}

std::unique_ptr<HidDeviceHandle> FakeHidBackend::Open(const HidDeviceInfo& info, InputHandler onInput) {
    std::shared_ptr<FakeHidDevice> device;
    {
        std::lock_guard guard(mutex_);
        for (const auto& candidate : devices_) {
            if (candidate->spec().path == info.Path) {
                device = candidate;
            }
        }
    }
    if (!device) {
        return nullptr;
    }
    device->attach(std::move(onInput));
    return std::make_unique<FakeHidHandle>(device);
}

void FakeHidBackend::SetChangeHandler(ChangeHandler onChange) {
    std::lock_guard guard(handlerMutex_);
    onChange_ = std::move(onChange);
}

std::uint16_t ReferenceCrc(std::span<const std::uint8_t> bytes) {
    // Bit by bit, straight from the definition: x^16 + x^12 + x^5 + 1, MSB first.
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((byte >> bit) & 1) != 0;
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (in != top) {
                crc ^= 0x1021;
            }
        }
    }
    return crc;
}

std::vector<std::uint8_t> MakeLinkFrame(std::string_view ecrNo, std::uint32_t command, std::uint8_t packageNo,
                                        std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame(27, 0);
    frame[0] = 0xBB;
    for (std::size_t i = 0; i < std::min<std::size_t>(ecrNo.size(), 16); ++i) {
        frame[1 + i] = static_cast<std::uint8_t>(ecrNo[i]);
    }
    frame[17] = static_cast<std::uint8_t>(command >> 24);
    frame[18] = static_cast<std::uint8_t>(command >> 16);
    frame[19] = static_cast<std::uint8_t>(command >> 8);
    frame[20] = static_cast<std::uint8_t>(command);
    frame[21] = packageNo;
    frame[22] = static_cast<std::uint8_t>(data.size() >> 8);
    frame[23] = static_cast<std::uint8_t>(data.size());
    unsigned sum = 0;
    for (int i = 0; i < 24; ++i) {
        sum += frame[static_cast<std::size_t>(i)];
    }
    frame[24] = static_cast<std::uint8_t>(sum & 0xFF);
    const std::uint16_t crc = data.empty() ? 0 : ReferenceCrc(data);
    frame[25] = static_cast<std::uint8_t>(crc >> 8);
    frame[26] = static_cast<std::uint8_t>(crc & 0xFF);
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

std::optional<LinkFrameView> ReadLinkFrame(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 27 || bytes[0] != 0xBB) {
        return std::nullopt;
    }
    const std::size_t n = (std::size_t{bytes[22]} << 8) | bytes[23];
    if (bytes.size() < 27 + n) {
        return std::nullopt;
    }
    unsigned sum = 0;
    for (int i = 0; i < 24; ++i) {
        sum += bytes[static_cast<std::size_t>(i)];
    }
    const auto data = bytes.subspan(27, n);
    const std::uint16_t crc = n == 0 ? 0 : ReferenceCrc(data);
    if ((sum & 0xFF) != bytes[24] || bytes[25] != (crc >> 8) || bytes[26] != (crc & 0xFF)) {
        return std::nullopt;
    }
    LinkFrameView view;
    for (std::size_t i = 1; i < 17 && bytes[i] != 0; ++i) {
        view.ecrNo += static_cast<char>(bytes[i]);
    }
    view.command = (std::uint32_t{bytes[17]} << 24) | (std::uint32_t{bytes[18]} << 16) |
                   (std::uint32_t{bytes[19]} << 8) | bytes[20];
    view.packageNo = bytes[21];
    view.data.assign(data.begin(), data.end());
    return view;
}

FakeHidDevice::Responder LinkResponder(std::string ecrNo, LinkHandler handler) {
    return [ecrNo = std::move(ecrNo), handler = std::move(handler)](std::span<const std::uint8_t> report) {
        const auto request = ReadLinkFrame(report.subspan(1));  // past the report-ID byte
        if (!request) {
            return std::vector<std::uint8_t>{};
        }
        const auto answer = handler(*request);
        if (!answer) {
            return std::vector<std::uint8_t>{};
        }
        return MakeLinkFrame(ecrNo, answer->command, request->packageNo, answer->data);
    };
}

}  // namespace seal::test
