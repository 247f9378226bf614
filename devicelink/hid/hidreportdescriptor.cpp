/*
 * Walks the report descriptor item by item and tracks the global report size, count and ID through
 * push and pop. Each Output main item adds size times count bits to the total for the current
 * report ID, and variable data fields wider than one bit are also recorded as value capabilities.
 * After the walk, the longest per-ID total becomes the output report length, rounded up to bytes
 * plus one ID byte. Local, Input, Feature and long items change nothing.
 */
#include "devicelink/hid/hidreportdescriptor.h"

#include <algorithm>
#include <map>

namespace seal {
namespace {

enum ItemType : int { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : int { kInput = 8, kOutput = 9, kFeature = 11 };
enum GlobalTag : int { kReportSize = 7, kReportId = 8, kReportCount = 9, kPush = 10, kPop = 11 };

// Main item data bits.
constexpr std::uint32_t kConstant = 0x01;
constexpr std::uint32_t kVariable = 0x02;

// Pop restores all three fields together.
struct Globals {
    std::uint32_t reportSize = 0;
    std::uint32_t reportCount = 0;
    std::uint8_t reportId = 0;
};

// Largest field we count: keeps the bit sums far from overflow on hostile input.
constexpr std::uint32_t kFieldLimit = 0xFFFF;

}  // namespace

HidReportLayout ParseReportDescriptor(std::span<const std::uint8_t> descriptor) {
    HidReportLayout layout;
    Globals globals;
    std::vector<Globals> stack;
    // Items before any Report ID item count under ID 0.
    std::map<std::uint8_t, std::uint64_t> outputBits;  // per report ID

    std::size_t pos = 0;
    while (pos < descriptor.size()) {
        const std::uint8_t prefix = descriptor[pos];
        if (prefix == 0xFE) {  // long item: skipped
            // A long item needs its prefix, size and tag bytes plus size data bytes; any shortfall
            // ends the walk. Because pos < size, these subtractions cannot wrap.
            if (descriptor.size() - pos < 3) {
                break;
            }
            const std::size_t size = descriptor[pos + 1];
            if (descriptor.size() - pos - 3 < size) {
                break;
            }
            pos += 3 + size;
            continue;
        }
        // For example, prefix 0x95 has size 1, type 1 (global) and tag 9 (Report Count).
        const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        if (descriptor.size() - pos - 1 < size) {
            break;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Data is little-endian: bytes 0x00 0x02 give 512.
            value |= static_cast<std::uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
        }
        pos += 1 + size;

        if (type == kGlobal) {
            switch (tag) {
            // The 0xFFFF clamp keeps size times count well inside 64 bits, even when summed over
            // many items.
            case kReportSize: globals.reportSize = std::min(value, kFieldLimit); break;
            case kReportCount: globals.reportCount = std::min(value, kFieldLimit); break;
            case kReportId:
                // Only the low byte is kept. Any Report ID item marks reports as numbered, even
                // one with ID 0.
                globals.reportId = static_cast<std::uint8_t>(value);
                layout.NumberedReports = true;
                break;
            case kPush: stack.push_back(globals); break;
            case kPop:
                if (!stack.empty()) {
                    // A Pop on an empty stack is ignored, and the current globals stay as they
                    // are.
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        } else if (type == kMain && tag == kOutput) {
            // Padding and array fields count toward the length as well; for example, size 8 and
            // count 63 add 504 bits.
            outputBits[globals.reportId] += static_cast<std::uint64_t>(globals.reportSize) * globals.reportCount;
            // A data field of values (not a constant pad, not an array of
            // selectors, not single-bit buttons) is a value capability.
            if ((value & kConstant) == 0 && (value & kVariable) != 0 && globals.reportSize > 1) {
                layout.OutputCaps.push_back({globals.reportId, static_cast<int>(globals.reportCount)});
            }
        }
    }
    for (const auto& [id, bits] : outputBits) {
        // Takes the maximum over IDs, not their sum. The ID byte is added even for unnumbered
        // reports, so 504 bits give 64.
        layout.OutputReportLength = std::max<std::size_t>(layout.OutputReportLength, (bits + 7) / 8 + 1);
    }
    return layout;
}

}  // namespace seal
