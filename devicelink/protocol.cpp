/*
 * Builds request frames and reads fields of replies held in the fixed reply buffer. The span
 * overload of BuildFrame checks every size before writing anything, while the vector overload
 * sizes the frame itself and reports oversized data by exception. Reply fields are read at fixed
 * offsets, and ReplyText decodes its bytes through TDataConv's text conversion.
 */
#include "devicelink/protocol.h"

#include <algorithm>
#include <stdexcept>

namespace seal {

bool TProtocol::BuildFrame(std::span<const std::uint8_t> data, std::span<std::uint8_t> frame,
                           std::size_t dataLength) const {
    if (dataLength > kMaxFrameData || data.size() < dataLength || frame.size() < dataLength + kFrameHeadSize) {
        return false;
    }
    frame[0] = 0x02;
    frame[1] = 0x01;
    frame[2] = 0x00;
    frame[3] = 0x00;
    std::size_t pos = 4;
    // L also counts the four code bytes, so 3 data bytes give L = 7.
    converter_.Encode(ckNumber, static_cast<std::int64_t>(dataLength + 4), 0, 2, pos, frame);
    converter_.Encode(ckNumber, static_cast<std::int64_t>(CommandCode), 0, 4, pos, frame);
    std::copy_n(data.begin(), dataLength, frame.begin() + kFrameHeadSize);
    return true;
}

Frame TProtocol::BuildFrame(std::span<const std::uint8_t> data) const {
    if (data.size() > kMaxFrameData) {
        throw std::length_error("TProtocol.BuildFrame: " + std::to_string(data.size()) +
                                " data bytes do not fit the 16-bit length");
    }
    Frame frame(data.size() + kFrameHeadSize, 0);
    // This call cannot fail: the size is already checked, and the frame holds exactly data.size()
    // + 10 bytes.
    BuildFrame(data, frame, data.size());
    return frame;
}

std::uint8_t ReplyCode(const ReplyBuffer& reply) {
    return reply[9];
}

int ReplyLength(const ReplyBuffer& reply) {
    // Big-endian: bytes 0x01 0x04 give 260.
    return reply[4] * 256 + reply[5];
}

std::string ReplyText(const ReplyBuffer& reply, int offset, int count) {
    // An offset at or past 1024 also gives an empty text.
    if (count <= 0 || offset < 0 || static_cast<std::size_t>(offset) >= reply.size()) {
        return {};
    }
    const int available = static_cast<int>(reply.size()) - offset;
    TDataConv converter;
    ConvValue value;
    std::size_t pos = static_cast<std::size_t>(offset);
    // count is cut to what remains of the buffer; for example, offset 1000 with count 100 reads 24
    // bytes.
    converter.Decode(ckText, reply, value, 0, std::min(count, available), pos);
    return std::get<std::string>(value);
}

}  // namespace seal
