#pragma once

// What the device library needs from a HID report descriptor: the output
// value capabilities (report ID and count of each output data field), the
// output report length (report-ID byte included, as the write buffer is
// sized) and whether reports are numbered (then input reports begin with
// their report ID).
//
// Short item prefix byte: bits 0-1 size (3 means 4 bytes), bits 2-3 type
// (0 main, 1 global, 2 local), bits 4-7 tag. 0xFE opens a long item: one byte
// data size, one byte tag, then the data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devicelink/hid/hidbackend.h"

namespace seal {

struct HidReportLayout {
    std::vector<HidValueCaps> OutputCaps;
    std::size_t OutputReportLength = 0;  // 0 when the device has no output report
    bool NumberedReports = false;
};

// Reads the descriptor as far as it is well formed; a truncated item ends it.
HidReportLayout ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace seal
