#pragma once

// A USB ESD on the fake HID backend: the device's side of the link over the
// simulator. Each output report's link frame goes to the simulator's link
// peer, which gathers the blocks of a transfer into one request (a command
// frame, or the raw document body a signing waits for), hands it to the
// simulated device through a channel, fault switches included, and answers
// the last block with the reply frame; the blocks before it get an empty
// accepted answer. Silence and drop leave the block unanswered.

#include <memory>
#include <string>

#include "tests/devicelink/fakehid.h"
#include "tools/esdsim/linkpeer.h"
#include "tools/esdsim/simulator.h"

namespace seal::test {

class FakeHidEsd {
public:
    // Adds a HID device with this key to the backend, answering for the
    // simulator, which must be started and outlive this device.
    FakeHidEsd(FakeHidBackend& backend, const std::string& key, esdsim::Simulator& simulator);

    FakeHidDevice& hid() { return *hid_; }
    // Requests (command frames and document bodies) handed to the device so far.
    int transfers() const { return peer_.requests(); }

private:
    std::vector<std::uint8_t> onReport(std::span<const std::uint8_t> report);

    esdsim::LinkPeer peer_;
    std::shared_ptr<FakeHidDevice> hid_;
};

}  // namespace seal::test
