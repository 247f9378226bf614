// libFuzzer target: the link frame checker over any received bytes, with the
// checks switched either way and any start offset, and the HID report
// descriptor reader over any descriptor.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devicelink/hid/hidreportdescriptor.h"
#include "devicelink/protocolcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    seal::TProtocolCheckVer2 checker(nullptr);
    checker.FChksum = (bytes[0] & 1) != 0;
    checker.FChkcrc = (bytes[0] & 2) != 0;
    const std::size_t start = bytes[1] & 0x3F;
    // An exactly sized copy, so that a read past the end shows.
    const std::vector<std::uint8_t> stream(bytes + 2, bytes + size);
    std::vector<std::uint8_t> data;
    if (checker.CheckData(stream, data, start)) {
        // An accepted frame's data lies inside what was received.
        if (data.size() + 27 > stream.size() - start || static_cast<std::size_t>(checker.ReceiveLen) != data.size()) {
            __builtin_trap();
        }
    }
    if (bytes[0] & 4) {
        seal::ParseReportDescriptor(stream);
    }
    return 0;
}
