#pragma once

// The device's own reading and writing of link frames, the framing under the
// command frames on USB, serial lines and UDP. Like wire.h it is written apart
// from the device library, so that the two readings check each other.
//
// Link frame (numbers big-endian):
//
//   offset size  field
//   0      1     start byte 0xBB
//   1      16    EcrNo: the serial number, text, one 0x00, zeros
//   17     4     command: the item's command | packet number (low 16 bits);
//                answers: 0x800E.... accepted, 0x800D.... refused
//   21     1     PackageNo: low byte of the packet number
//   22     2     data length N
//   24     1     header sum: bytes 0..23 added modulo 256
//   25     2     CRC-16/XMODEM of the data (00 00 when N is 0)
//   27     N     data

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace seal::esdsim {

inline constexpr std::uint8_t kLinkStart = 0xBB;
inline constexpr std::size_t kLinkHeadSize = 27;
inline constexpr std::size_t kLinkMaxData = 0xFFFF;
inline constexpr std::uint32_t kLinkAccepted = 0x800E0000u;
inline constexpr std::uint32_t kLinkRefused = 0x800D0000u;

struct LinkFrame {
    std::string ecrNo;
    std::uint32_t command = 0;
    std::uint8_t packageNo = 0;
    std::vector<std::uint8_t> data;
};

// CRC-16/XMODEM bit by bit, straight from its definition: x^16 + x^12 + x^5 + 1,
// most significant bit first, start 0, no final XOR.
std::uint16_t linkCrc(std::span<const std::uint8_t> bytes);

// A well-formed frame; data beyond 65535 bytes is cut.
std::vector<std::uint8_t> buildLinkFrame(std::string_view ecrNo, std::uint32_t command, std::uint8_t packageNo,
                                         std::span<const std::uint8_t> data);

enum class LinkScan {
    Frame,     // a whole, valid frame at the start of the bytes
    NeedMore,  // a frame has begun; more bytes must come
    NoStart,   // the first byte is not 0xBB
    BadSum,    // the header sum is wrong: its length cannot be trusted
    BadCrc,    // the head is sound, the data damaged: the frame's bytes are known
};

struct LinkScanResult {
    LinkScan result = LinkScan::NeedMore;
    std::size_t size = 0;  // bytes the frame takes (Frame, BadCrc)
    LinkFrame frame;       // Frame; for BadCrc all but the data
};

// Reads the frame at the start of bytes, both checks included. Bytes after
// the frame are left alone.
LinkScanResult scanLinkFrame(std::span<const std::uint8_t> bytes);

}  // namespace seal::esdsim
