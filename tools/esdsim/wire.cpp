/*
 * Builds reply frames and reads request heads and fields for the simulated device. Numbers are
 * big-endian, missing bytes read as zero, text fields are zero-padded, and replies are kept within
 * the library's buffer.
 */
#include "tools/esdsim/wire.h"

#include <cstdio>
#include <stdexcept>

namespace seal::esdsim {

std::string StatusBytes::trailer() const {
    char text[8];
    // Eight bytes hold exactly "/", six hex digits and the terminating zero.
    std::snprintf(text, sizeof text, "/%02X%02X%02X", sta1, sta2, sta3);
    return text;
}

std::string buildReplyFrame(const Reply& reply) {
    // Throwing here keeps any reply the library could not take in one read from ever reaching the
    // wire.
    if (kHeadSize + reply.data.size() > kReplyLimit) {
        throw std::logic_error("reply longer than the library's reply buffer");
    }
    std::string frame;
    frame.reserve(kHeadSize + reply.data.size());
    frame += '\x02';
    frame += '\x01';
    frame += '\0';
    frame += '\0';
    // L counts the data plus the four code bytes: a Done reply with data "/000000" (7 bytes) gets
    // 00 0B.
    appendBigEndian(frame, reply.data.size() + 4, 2);
    // Written four bytes wide, so the code lands in the last one: Done becomes 00 00 00 0E.
    appendBigEndian(frame, static_cast<std::uint8_t>(reply.code), 4);
    frame += reply.data;
    return frame;
}

RequestHead readRequestHead(const std::array<std::uint8_t, 6>& head) {
    RequestHead result;
    result.headBytesValid = head[0] == 0x02 && head[1] == 0x01 && head[2] == 0 && head[3] == 0;
    // Taken as read even when the marker bytes are wrong, so a caller can still see the length.
    result.length = static_cast<std::uint16_t>(head[4] << 8 | head[5]);
    return result;
}

RequestHead readRequestHead(std::string_view bytes) {
    std::array<std::uint8_t, 6> head{};
    // A short input leaves the rest of the head zero, which fails the marker check.
    for (std::size_t i = 0; i < head.size() && i < bytes.size(); ++i) {
        head[i] = static_cast<std::uint8_t>(bytes[i]);
    }
    return readRequestHead(head);
}

std::uint32_t readBigEndian(std::string_view bytes, std::size_t pos, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t at = pos + i;
        const auto byte = at < bytes.size() ? static_cast<std::uint8_t>(bytes[at]) : 0;
        value = value << 8 | byte;
    }
    return value;
}

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = width; i-- > 0;) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

std::string textField(std::string_view text, std::size_t width) {
    std::string field(text.substr(0, width));
    // Cuts a longer text to the width and pads a shorter one with zero bytes up to it.
    field.resize(width, '\0');
    return field;
}

std::string readTextField(std::string_view data, std::size_t pos, std::size_t width) {
    std::string text;
    for (std::size_t i = 0; i < width && pos + i < data.size(); ++i) {
        const char c = data[pos + i];
        if (c == '\0') {
            break;
        }
        text += c;
    }
    return text;
}

std::uint8_t bcdByte(int value) {
    // Only the last two decimal digits count: 124 gives 0x24.
    return static_cast<std::uint8_t>((value / 10 % 10) << 4 | value % 10);
}

Reply errorReply(ReplyCode code, int number, std::string_view text) {
    char digits[8];
    // The number is cut to four digits: 13 gives "0013".
    std::snprintf(digits, sizeof digits, "%04d", number % 10000);
    Reply reply{code, digits};
    reply.data += text;
    // The three zero bytes stand where other replies carry their status trailer.
    reply.data.append(3, '\0');
    return reply;
}

bool allDigits(std::string_view text) {
    // An empty text is not a number.
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace seal::esdsim
