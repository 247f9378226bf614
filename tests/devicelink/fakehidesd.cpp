#include "tests/devicelink/fakehidesd.h"

namespace seal::test {

FakeHidEsd::FakeHidEsd(FakeHidBackend& backend, const std::string& key, esdsim::Simulator& simulator)
    : peer_(simulator, simulator.snapshot().serial), hid_(backend.add({.serial = key})) {
    hid_->setResponder([this](std::span<const std::uint8_t> report) { return onReport(report); });
}

std::vector<std::uint8_t> FakeHidEsd::onReport(std::span<const std::uint8_t> report) {
    // Past the report-ID byte; the zero padding behind the frame is not looked at.
    const esdsim::LinkScanResult scan = esdsim::scanLinkFrame(report.subspan(1));
    if (scan.result == esdsim::LinkScan::BadCrc) {
        return peer_.refuseDamaged(scan.frame);
    }
    if (scan.result != esdsim::LinkScan::Frame) {
        return {};
    }
    return peer_.onFrame(scan.frame).value_or(std::vector<std::uint8_t>{});
}

}  // namespace seal::test
