// Feeds arbitrary bytes to the readers of ESD replies: the information reply
// decoder, the reply texts the client cuts out at their offsets, and every
// read conversion at positions and widths taken from the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/dataconv.h"
#include "common/esdinfo.h"
#include "devicelink/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);

    // As the client sees a reply: inside the zero-filled 1024-byte buffer.
    seal::ReplyBuffer reply{};
    std::copy_n(input.begin(), std::min(input.size(), reply.size()), reply.begin());
    const bool withTail = size > 0 && (data[0] & 1) != 0;
    seal::TEsdInformation info;
    info.DecodeInfoReply(reply, withTail);
    // And as a caller might hand it over: exactly the bytes there are.
    seal::TEsdInformation exact;
    exact.DecodeInfoReply(input, !withTail);

    const int length = seal::ReplyLength(reply);
    for (const auto& [offset, less] : {std::pair{10, 4}, {14, 5}, {14, 8}, {14, 11}, {10, 11}}) {
        (void)seal::ReplyText(reply, offset, length - less);
    }

    if (size >= 3) {
        const seal::TDataConv converter;
        seal::ConvValue value;
        const int count = data[1] % 24;
        std::size_t pos = data[2];
        converter.Decode(data[0] % 10, input, value, data[1] % 5, count, pos);
    }
    return 0;
}
