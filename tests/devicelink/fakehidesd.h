#pragma once

// A USB ESD on the fake HID backend: the device's side of the link over the
// simulator's device. Link blocks are gathered until they make one command
// frame (or the raw document body a signing waits for); that is handed to the
// simulated device and its reply frame goes back as the last block's answer.
// The blocks before it are answered with an empty accepted frame.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tests/devicelink/fakehid.h"
#include "tools/esdsim/device.h"

namespace seal::test {

class FakeHidEsd {
public:
    // Adds a HID device with this key to the backend, answering for device.
    FakeHidEsd(FakeHidBackend& backend, const std::string& key, esdsim::Device& device, std::string serial);

    FakeHidDevice& hid() { return *hid_; }
    // Command frames and bodies carried so far.
    int transfers() const;

private:
    std::optional<LinkAnswer> onBlock(const LinkFrameView& block);

    esdsim::Device& device_;
    std::shared_ptr<FakeHidDevice> hid_;
    mutable std::mutex mutex_;
    esdsim::Session session_;
    std::string pending_;
    int transfers_ = 0;
};

}  // namespace seal::test
