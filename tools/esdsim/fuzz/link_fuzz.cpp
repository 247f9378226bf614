// Feeds arbitrary bytes to the device's side of the link as a serial line
// would deliver them: the frame scanner over the stream, every frame it finds
// to the link peer, and through it every gathered request to the simulated
// device's own readers of command data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "tools/esdsim/linkframe.h"
#include "tools/esdsim/linkpeer.h"
#include "tools/esdsim/simulator.h"

namespace {

seal::esdsim::LinkPeer& peer() {
    static const auto simulator = [] {
        seal::esdsim::Options options;
        options.serial = "ER012345678";
        auto started = std::make_unique<seal::esdsim::Simulator>(options);
        started->start();
        return started;
    }();
    static seal::esdsim::LinkPeer instance(*simulator, "ER012345678");
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using seal::esdsim::LinkScan;
    std::span<const std::uint8_t> stream(data, size);
    while (!stream.empty()) {
        const seal::esdsim::LinkScanResult scan = seal::esdsim::scanLinkFrame(stream);
        switch (scan.result) {
        case LinkScan::NeedMore:
            return 0;
        case LinkScan::NoStart:
        case LinkScan::BadSum:
            stream = stream.subspan(1);
            break;
        case LinkScan::BadCrc:
            (void)peer().refuseDamaged(scan.frame);
            stream = stream.subspan(scan.size);
            break;
        case LinkScan::Frame:
            (void)peer().onFrame(scan.frame);
            stream = stream.subspan(scan.size);
            break;
        }
    }
    return 0;
}
