/*
 * Keeps the process-wide list of ESD connection entries behind one mutex. Register adds or
 * refreshes an entry under the trimmed serial, and every lookup compares the given serial exactly
 * with the stored ones. Find and Entries hand out copies, while Update changes an entry in place
 * under the lock. The single registry is created on first use by Registry.
 */
#include "sealapi/registry.h"

#include <algorithm>
#include <utility>

#include "devicelink/usbclient.h"
#include "sealapi/devicecall.h"

namespace seal {

void ConnectionRegistry::Register(const EsdSerial& serial, std::string_view ipAddr, std::uint32_t port,
                                  const std::string& aesKey, std::uint32_t kind) {
    // Kept trimmed whatever the caller read, so that both lookup rules can find it.
    const EsdSerial key = EsdSerial::Trimmed(serial.text());
    if (key.empty()) {
        return;  // no ESD can be looked up by nothing; such an entry would only catch NULL serials
    }
    const std::string address(TrimBlanks(ipAddr));
    // The USB client is made outside the lock: it may enumerate devices.
    std::shared_ptr<TUsbClientClass> usb;
    if (kind == kKindUsb) {
        usb = std::make_shared<TUsbClientClass>(address, nullptr, LibraryClock());
    }
    std::lock_guard lock(mutex_);
    // Pointers into entries_ are used only while the lock is held, since emplace_back may move
    // every entry.
    TCommInfoRec* entry = entryOf(key);
    if (entry == nullptr) {
        entry = &entries_.emplace_back();
        entry->EsdNo = key;
    }
    entry->IpAddr = address;
    entry->IpPort = port;
    entry->aesKey = aesKey;
    entry->kind = kind;
    // An existing entry keeps flgPopDlg, flgSyncDt, usbDevName and flags; a new one starts from
    // the struct defaults.
    entry->lastZSend = 0;
    // Releases the entry's previous client; a TCP registration leaves the entry with no client at
    // all.
    entry->UsbClient = std::move(usb);
}

std::optional<TCommInfoRec> ConnectionRegistry::Find(const EsdSerial& serial) const {
    std::lock_guard lock(mutex_);
    const TCommInfoRec* entry = entryOf(serial);
    return entry != nullptr ? std::optional<TCommInfoRec>(*entry) : std::nullopt;
}

// A linear search with exact equality, so an untrimmed serial never matches; callers hold the
// lock.
const TCommInfoRec* ConnectionRegistry::entryOf(const EsdSerial& serial) const {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry.EsdNo == serial; });
    return found != entries_.end() ? &*found : nullptr;
}

TCommInfoRec* ConnectionRegistry::entryOf(const EsdSerial& serial) {
    // The object is non-const here, so casting away the const of the shared search is well
    // defined.
    return const_cast<TCommInfoRec*>(std::as_const(*this).entryOf(serial));
}

bool ConnectionRegistry::Update(const EsdSerial& serial, const std::function<void(TCommInfoRec&)>& change) {
    std::lock_guard lock(mutex_);
    TCommInfoRec* entry = entryOf(serial);
    if (entry != nullptr) {
        // The change runs under the lock and must not call back into the registry, as std::mutex
        // is not recursive.
        change(*entry);
    }
    return entry != nullptr;
}

bool ConnectionRegistry::Contains(const EsdSerial& serial) const {
    std::lock_guard lock(mutex_);
    return entryOf(serial) != nullptr;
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

std::vector<TCommInfoRec> ConnectionRegistry::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

ConnectionRegistry& Registry() {
    static ConnectionRegistry registry;
    return registry;
}

}  // namespace seal
