#include "sealdesk/device/connectionlocks.h"

namespace seal::station {

std::string ConnectionLocks::ConnectionOf(const TCommInfoRec& esd) {
    return esd.isUsb() ? "usb:" + esd.usbDevName : "tcp:" + esd.EsdNo;
}

std::unique_lock<std::mutex> ConnectionLocks::hold(const TCommInfoRec& esd) {
    return std::unique_lock(lockOf(ConnectionOf(esd)));
}

std::unique_lock<std::mutex> ConnectionLocks::tryHold(const TCommInfoRec& esd) {
    return std::unique_lock(lockOf(ConnectionOf(esd)), std::try_to_lock);
}

std::mutex& ConnectionLocks::lockOf(const std::string& connection) {
    const std::lock_guard lock(mutex_);
    // A lock, once made, lives as long as the station: a holder may still
    // have it while the ESD list is reloaded.
    auto& entry = locks_[connection];
    if (!entry) {
        entry = std::make_unique<std::mutex>();
    }
    return *entry;
}

}  // namespace seal::station
