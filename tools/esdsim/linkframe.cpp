/*
 * Builds and reads link frames with the layout given in linkframe.h. buildLinkFrame fills the
 * 27-byte head, its header sum and the data CRC. scanLinkFrame checks the same fields, in order of
 * need, before it hands back a LinkFrame. Both use headerSum and linkCrc, so a frame built here
 * scans back as Frame.
 */
#include "tools/esdsim/linkframe.h"

#include <algorithm>

namespace seal::esdsim {
namespace {

constexpr std::size_t kEcrNo = 1;
constexpr std::size_t kEcrNoSize = 16;
constexpr std::size_t kCommand = 17;
constexpr std::size_t kPackageNo = 21;
constexpr std::size_t kLength = 22;
constexpr std::size_t kHeaderSum = 24;
constexpr std::size_t kCrc = 25;
static_assert(kCrc + 2 == kLinkHeadSize);

std::uint8_t headerSum(std::span<const std::uint8_t> frame) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kHeaderSum; ++i) {
        sum += frame[i];
    }
    return static_cast<std::uint8_t>(sum & 0xFF);
}

}  // namespace

std::uint16_t linkCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        // Feeds each data bit, most significant first, into the register; the polynomial 0x1021 is
        // applied when that bit differs from the bit shifted out.
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((byte >> bit) & 1) != 0;
            const bool top = (crc & 0x8000) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (in != top) {
                crc ^= 0x1021;
            }
        }
    }
    return crc;
}

std::vector<std::uint8_t> buildLinkFrame(std::string_view ecrNo, std::uint32_t command, std::uint8_t packageNo,
                                         std::span<const std::uint8_t> data) {
    // Cut first so that the length fits the two length bytes.
    data = data.first(std::min(data.size(), kLinkMaxData));
    std::vector<std::uint8_t> frame(kLinkHeadSize, 0);
    frame[0] = kLinkStart;
    // The frame starts zero-filled, so a shorter ecrNo is followed by zeros, while one of 16 or
    // more bytes fills the field with no zero.
    for (std::size_t i = 0; i < std::min(ecrNo.size(), kEcrNoSize); ++i) {
        frame[kEcrNo + i] = static_cast<std::uint8_t>(ecrNo[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        frame[kCommand + i] = static_cast<std::uint8_t>(command >> (24 - 8 * i));
    }
    frame[kPackageNo] = packageNo;
    frame[kLength] = static_cast<std::uint8_t>(data.size() >> 8);
    frame[kLength + 1] = static_cast<std::uint8_t>(data.size());
    // Computed only after bytes 0..23 are final, since the sum covers exactly those.
    frame[kHeaderSum] = headerSum(frame);
    const std::uint16_t crc = data.empty() ? 0 : linkCrc(data);
    frame[kCrc] = static_cast<std::uint8_t>(crc >> 8);
    frame[kCrc + 1] = static_cast<std::uint8_t>(crc & 0xFF);
    frame.insert(frame.end(), data.begin(), data.end());
    return frame;
}

LinkScanResult scanLinkFrame(std::span<const std::uint8_t> bytes) {
    LinkScanResult scan;
    if (bytes.empty()) {
        return scan;
    }
    if (bytes[0] != kLinkStart) {
        scan.result = LinkScan::NoStart;
        return scan;
    }
    // A head that is not yet complete is NeedMore, since its sum cannot be checked.
    if (bytes.size() < kLinkHeadSize) {
        return scan;
    }
    if (headerSum(bytes) != bytes[kHeaderSum]) {
        scan.result = LinkScan::BadSum;
        return scan;
    }
    // Example: length bytes 01 02 mean 258 data bytes, so the frame needs 285 bytes in all; fewer
    // is NeedMore.
    const std::size_t n = std::size_t{bytes[kLength]} << 8 | bytes[kLength + 1];
    if (bytes.size() - kLinkHeadSize < n) {
        return scan;
    }
    LinkFrame& frame = scan.frame;
    // Stops at the first zero byte or after 16 bytes, whichever comes first.
    for (std::size_t i = kEcrNo; i < kEcrNo + kEcrNoSize && bytes[i] != 0; ++i) {
        frame.ecrNo += static_cast<char>(bytes[i]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        frame.command = frame.command << 8 | bytes[kCommand + i];
    }
    frame.packageNo = bytes[kPackageNo];
    scan.size = kLinkHeadSize + n;
    const auto data = bytes.subspan(kLinkHeadSize, n);
    const std::uint16_t crc = n == 0 ? 0 : linkCrc(data);
    // On BadCrc, size and the head fields are filled, but data stays empty.
    if (bytes[kCrc] != (crc >> 8) || bytes[kCrc + 1] != (crc & 0xFF)) {
        scan.result = LinkScan::BadCrc;
        return scan;
    }
    frame.data.assign(data.begin(), data.end());
    scan.result = LinkScan::Frame;
    return scan;
}

}  // namespace seal::esdsim
