#include "sealapi/registry.h"

#include <algorithm>

#include "devicelink/usbclient.h"
#include "sealapi/devicecall.h"

namespace seal {
namespace {

bool isTrimmed(unsigned char c) { return c <= ' '; }

}  // namespace

std::string TrimSerial(std::string_view serial) {
    while (!serial.empty() && isTrimmed(static_cast<unsigned char>(serial.front()))) {
        serial.remove_prefix(1);
    }
    while (!serial.empty() && isTrimmed(static_cast<unsigned char>(serial.back()))) {
        serial.remove_suffix(1);
    }
    return std::string(serial);
}

void ConnectionRegistry::Register(const std::string& esdNo, const std::string& ipAddr, std::uint32_t port,
                                  const std::string& aesKey, std::uint32_t kind) {
    const std::string serial = TrimSerial(esdNo);
    if (serial.empty()) {
        return;  // no ESD can be looked up by nothing; such an entry would only catch NULL serials
    }
    const std::string address = TrimSerial(ipAddr);
    // The USB client is made outside the lock: it may enumerate devices.
    std::shared_ptr<TUsbClientClass> usb;
    if (kind == kKindUsb) {
        usb = std::make_shared<TUsbClientClass>(address, nullptr, LibraryClock());
    }
    std::lock_guard lock(mutex_);
    TCommInfoRec* entry = exact(serial);
    if (entry == nullptr) {
        entry = &entries_.emplace_back();
        entry->EsdNo = serial;
    }
    entry->IpAddr = address;
    entry->IpPort = port;
    entry->aesKey = aesKey;
    entry->kind = kind;
    entry->lastZSend = 0;
    entry->UsbClient = std::move(usb);
}

std::optional<TCommInfoRec> ConnectionRegistry::Find(std::string_view serial) const {
    const std::string wanted = TrimSerial(serial);
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
        if (entry.EsdNo == wanted) {
            return entry;
        }
    }
    return std::nullopt;
}

TCommInfoRec* ConnectionRegistry::exact(std::string_view serial) {
    for (auto& entry : entries_) {
        if (entry.EsdNo == serial) {
            return &entry;
        }
    }
    return nullptr;
}

bool ConnectionRegistry::Update(std::string_view serial, const std::function<void(TCommInfoRec&)>& change) {
    std::lock_guard lock(mutex_);
    TCommInfoRec* entry = exact(serial);
    if (entry != nullptr) {
        change(*entry);
    }
    return entry != nullptr;
}

bool ConnectionRegistry::Contains(std::string_view serial) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.EsdNo == serial; });
}

void ConnectionRegistry::FreeUsbClients() {
    std::lock_guard lock(mutex_);
    for (auto& entry : entries_) {
        entry.UsbClient.reset();
    }
}

std::size_t ConnectionRegistry::Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

ConnectionRegistry& Registry() {
    static ConnectionRegistry registry;
    return registry;
}

}  // namespace seal
