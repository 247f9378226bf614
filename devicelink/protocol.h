#pragma once

// The ESD's command frame, shared by every transport: a 10-byte head and the
// command's data. Requests and replies have the same shape; in a reply the
// last head byte is the reply code.
//
//   offset  size   request                     reply
//   0       1      0x02                        not checked
//   1       1      0x01                        not checked
//   2       2      0x00 0x00                   not checked
//   4       2      L = data length + 4 (BE)    L; the reply data is L - 4 bytes
//   6       4      command code (BE)           byte 9: reply code; 6..8 zero when signing may go on
//   10      L - 4  command data                reply data
//
// There is no checksum on the TCP frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/dataconv.h"

namespace seal {

// Command codes (decimal values of the 32-bit code).
enum TEsdCommand : std::uint32_t {
    cmdSign = 1,
    cmdStatus = 4,
    cmdZReport = 5,
    cmdReports = 6,
    cmdSignEnd = 7,
    cmdInfo = 10,
    cmdWriteHeader = 11,
    cmdXReport = 21,
    cmdOptions = 22,
    cmdLostBFile = 23,
    cmdSignatureLines = 24,
    cmdDateTime = 25,
    cmdRefeed = 26,
    cmdReprintZ = 27,
    cmdReportLines = 28,
    cmdFinancialReport = 29,
    cmd48hZWarn = 31,
};

// Reply codes (byte 9 of a reply).
enum TReplyCode : std::uint8_t {
    rcContinue = 2,    // signing: ready for the document body (bytes 6..8 zero)
    rcSignature = 12,  // signing: the data is the signature text
    rcError = 13,      // refused or failed; most commands put a text at offset 14
    rcDone = 14,
    rcBusy = 18,       // try again later
};

inline constexpr std::size_t kFrameHeadSize = 10;
inline constexpr std::size_t kMaxFrameData = 0xFFFF - 4;  // the 16-bit length counts 4 code bytes
inline constexpr std::size_t kReplyBufferSize = 1024;
static_assert(kMaxFrameData == 65531);

// Every reply is read into one of these, zero-filled before each exchange, so
// parts of a reply layout beyond what arrived read as zeros.
using ReplyBuffer = std::array<std::uint8_t, kReplyBufferSize>;
using Frame = std::vector<std::uint8_t>;

class TProtocol {
public:
    // Set by each operation before it builds a frame.
    std::uint32_t CommandCode = 0;

    // Writes the head (0x02 0x01 0 0, dataLength + 4, CommandCode) and copies
    // dataLength bytes of data behind it. frame must hold dataLength + 10
    // bytes (zero-filled) and data at least dataLength; false, with nothing
    // written, when either is short or the data exceeds 65 531 bytes.
    bool BuildFrame(std::span<const std::uint8_t> data, std::span<std::uint8_t> frame, std::size_t dataLength) const;

    // The whole frame for data; throws std::length_error above 65 531 data bytes.
    Frame BuildFrame(std::span<const std::uint8_t> data) const;

private:
    TDataConv converter_;
};

// Byte 9 of a reply.
std::uint8_t ReplyCode(const ReplyBuffer& reply);
// The length field L (bytes 4 and 5).
int ReplyLength(const ReplyBuffer& reply);
// count bytes of the reply from offset with 0x00 and 0x01 read as spaces.
// Empty for a count of 0 or less; cut at the end of the 1024-byte buffer.
std::string ReplyText(const ReplyBuffer& reply, int offset, int count);

}  // namespace seal
