/*
 * Keeps a list of opened devices, each with its serial as key, a shared receive buffer and a
 * backend handle, guarded by a shared mutex. enumerate rebuilds the list under the exclusive lock,
 * while lookups, writes and reads share it. Input arrives on backend threads straight into each
 * device's buffer under that buffer's own mutex, so input delivery never waits on the list lock.
 * The constructor enumerates before installing the change handler, and the destructor removes the
 * handler before clearing the list, so re-enumeration cannot run during destruction.
 */
#include "devicelink/hid/oxhiddevice.h"

#include <algorithm>

namespace seal {

TOxHidDevice::TOxHidDevice(std::shared_ptr<HidBackend> backend) : backend_(std::move(backend)) {
    enumerate();
    backend_->SetChangeHandler([this] { Reenumerate(); });
}

TOxHidDevice::~TOxHidDevice() {
    backend_->SetChangeHandler({});
    std::unique_lock lock(mutex_);
    // Destroying each handle under the exclusive lock stops its input delivery before backend_ is
    // released.
    devices_.clear();
}

void TOxHidDevice::enumerate() {
    std::unique_lock lock(mutex_);
    // Old handles are destroyed here under the exclusive lock, so their reader threads have ended
    // before new devices open, and callers wait meanwhile.
    devices_.clear();
    for (const auto& info : backend_->Enumerate()) {
        // This is a substring match: a serial containing OXMAR anywhere is taken, and an empty
        // serial never matches.
        if (info.SerialNumber.find(kSerialFilter) == std::string::npos) {
            continue;
        }
        auto buffer = std::make_shared<ReceiveBuffer>();
        // The handler holds the buffer, not this object: it may still run on
        // the reading thread while the device is being closed.
        auto handle = backend_->Open(info, [buffer](std::span<const std::uint8_t> payload) {
            std::lock_guard guard(buffer->mutex);
            buffer->bytes.insert(buffer->bytes.end(), payload.begin(), payload.end());
        });
        // A device that fails to open is simply left out of the list.
        if (!handle) {
            continue;
        }
        // Two devices with the same serial are both listed, but find and IndexOfDevice reach only
        // the first.
        devices_.push_back({info.SerialNumber, std::move(buffer), std::move(handle)});
    }
}

void TOxHidDevice::Reenumerate() {
    // enumerate() closes every device (checks it in) before it opens anew.
    enumerate();
}

// The caller must hold mutex_, and the returned pointer stays valid only while the lock is held.
const TOxHidDevice::Device* TOxHidDevice::find(std::string_view key) const {
    if (key.empty()) {
        return nullptr;
    }
    const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.key == key; });
    return it == devices_.end() ? nullptr : &*it;
}

std::vector<std::string> TOxHidDevice::GetDeviceNames() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    names.reserve(devices_.size());
    for (const auto& device : devices_) {
        names.push_back(device.key);
    }
    return names;
}

int TOxHidDevice::IndexOfDevice(std::string_view key) const {
    std::shared_lock lock(mutex_);
    const Device* device = find(key);
    // The index is the pointer distance into devices_, which matches the position in
    // GetDeviceNames.
    return device == nullptr ? -1 : static_cast<int>(device - devices_.data());
}

// Ties go to the first capability. For example, with caps {ID 1, 64} and {ID 2, 32}, length 20
// chooses ID 2, while length 40 leaves only ID 1.
std::uint8_t TOxHidDevice::ChooseReportId(const std::vector<HidValueCaps>& caps, std::size_t length) {
    const HidValueCaps* best = nullptr;
    for (const auto& cap : caps) {
        if (cap.ReportCount < 0 || static_cast<std::size_t>(cap.ReportCount) < length + 1) {
            continue;
        }
        if (best == nullptr || cap.ReportCount < best->ReportCount) {
            best = &cap;
        }
    }
    return best == nullptr ? 0 : best->ReportID;
}

bool TOxHidDevice::Write(std::string_view key, std::span<const std::uint8_t> data, std::size_t length) {
    std::shared_lock lock(mutex_);
    const Device* device = find(key);
    if (device == nullptr) {
        return false;
    }
    {
        std::lock_guard guard(device->buffer->mutex);
        // The buffer is emptied before the size checks, so even a rejected write discards earlier
        // input.
        device->buffer->bytes.clear();
    }
    const std::size_t reportLength = device->handle->OutputReportLength();
    // The + 1 is for the report ID in byte 0. A device without an output report (length 0) refuses
    // every write.
    if (length > data.size() || length + 1 > reportLength) {
        return false;
    }
    // The report is always the full output length, zero-padded after the data.
    std::vector<std::uint8_t> report(reportLength, 0);
    report[0] = ChooseReportId(device->handle->OutputValueCaps(), length);
    std::copy_n(data.begin(), length, report.begin() + 1);
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (device->handle->WriteReport(report)) {
            return true;
        }
    }
    return false;
}

std::vector<std::uint8_t> TOxHidDevice::Read(std::string_view key) const {
    std::shared_lock lock(mutex_);
    const Device* device = find(key);
    if (device == nullptr) {
        return {};
    }
    std::lock_guard guard(device->buffer->mutex);
    // Returns a copy, so later input does not change the caller's bytes.
    return device->buffer->bytes;
}

TOxHidDevice& LibraryHidDevice() {
    // A function-local static, built thread-safely on the first call and destroyed at program
    // exit.
    static TOxHidDevice device(MakeHidapiBackend());
    return device;
}

}  // namespace seal
