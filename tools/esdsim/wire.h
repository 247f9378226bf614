#pragma once

// The simulator's own reading and writing of command frames. It is written
// apart from the device library on purpose: two readings of one wire layout
// catch each other's mistakes.
//
// Command frame, request and reply alike (numbers big-endian):
//
//   offset size  request                 reply
//   0      1     0x02                    0x02
//   1      1     0x01                    0x01
//   2      2     0x00 0x00               0x00 0x00
//   4      2     L = data length + 4     L
//   6      4     command code            00 00 00, reply code in byte 9
//   10     L-4   command data            reply data
//
// Every reply of this device ends its data with "/" and the six hexadecimal
// digits of the three status bytes, except error and busy replies, which are
// a four-digit error number, the text and three zero bytes (so that the readers
// that take "text at 14, L - 11" get the text exactly).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace seal::esdsim {

inline constexpr std::size_t kHeadSize = 10;
// The library reads each reply into one buffer of this size.
inline constexpr std::size_t kReplyLimit = 1024;
// Largest command data the device takes; the biggest real request (signing
// with its E data) stays far below. Longer frames are read away and refused.
inline constexpr std::size_t kRequestDataLimit = 1024;
// Every text the library may fetch back into a 512-byte buffer (lost B, lost Z)
// is kept below this, and so is every signature text.
inline constexpr std::size_t kFetchTextLimit = 511;

static_assert(kReplyLimit > kHeadSize + kFetchTextLimit, "fetched texts must fit one reply");
static_assert(kRequestDataLimit + 4 <= 0xFFFF, "the length field is 16 bits wide");

enum class ReplyCode : std::uint8_t {
    Continue = 2,    // signing: send the document body now
    Signature = 12,  // signing: the data is the signature text
    Error = 13,      // refused; error number and text
    Done = 14,
    Busy = 18,
};

struct Reply {
    ReplyCode code = ReplyCode::Done;
    std::string data;
};

// The three status bytes and their "/" + six hexadecimal digits form.
struct StatusBytes {
    std::uint8_t sta1 = 0;
    std::uint8_t sta2 = 0;
    std::uint8_t sta3 = 0;

    std::string trailer() const;  // "/" + "%02X%02X%02X"
};

// The whole reply frame; the data must keep the frame within kReplyLimit.
std::string buildReplyFrame(const Reply& reply);

// Fields of the request head.
struct RequestHead {
    bool headBytesValid = false;  // 02 01 00 00
    std::uint16_t length = 0;     // L
};
RequestHead readRequestHead(const std::array<std::uint8_t, 6>& head);
// The head of the bytes of a request; missing bytes read as zero.
RequestHead readRequestHead(std::string_view bytes);

std::uint32_t readBigEndian(std::string_view bytes, std::size_t pos, std::size_t width);
void appendBigEndian(std::string& out, std::uint64_t value, std::size_t width);

// A text field of the given width as the library writes it: the text cut to
// the width, followed by one zero byte when shorter, zero-filled to the width.
std::string textField(std::string_view text, std::size_t width);
// Reads a text field: the bytes up to the first zero byte, at most width.
// Bytes beyond the data read as zero.
std::string readTextField(std::string_view data, std::size_t pos, std::size_t width);

// One byte of two decimal digits as hexadecimal nibbles (24 -> 0x24).
std::uint8_t bcdByte(int value);

// "0013" followed by the text and three zero bytes.
Reply errorReply(ReplyCode code, int number, std::string_view text);

bool allDigits(std::string_view text);

}  // namespace seal::esdsim
