// Feeds arbitrary bytes as a tax server's reply body through the line reader,
// the reply text, the message lookup and the walk's classification. A reply
// arrives from the network; none of these may crash, and what they give the
// sending walk must stay inside what it can act on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/uploadreply.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool inTable(std::string_view message) {
    for (const auto entry : seal::kServerMessages) {
        if (entry.data() == message.data()) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const auto lines = seal::ReplyLines(body);
    for (const auto& line : lines) {
        require(line.find_first_of("\r\n") == std::string::npos);
    }
    const std::string reply = seal::ReplyText(lines);
    require(reply.find_first_of("\r\n") == std::string::npos);
    require(reply.empty() || (static_cast<unsigned char>(reply.front()) > ' ' &&
                              static_cast<unsigned char>(reply.back()) > ' '));

    for (const std::string_view text : {std::string_view(reply), body}) {
        static_cast<void>(seal::ServerReplyCode(text));
        require(inTable(seal::ServerMessage(text)));
        const auto verdict = seal::ClassifyReply(text);
        require(verdict.heldUpTo.has_value() == (verdict.kind == seal::ReplyKind::AlreadyHeld));
        if (verdict.heldUpTo) {
            require(*verdict.heldUpTo >= 1 && *verdict.heldUpTo <= 9999);
        }
        require((verdict.kind == seal::ReplyKind::Accepted) == seal::IsAcceptedReply(text));
    }
    return 0;
}
