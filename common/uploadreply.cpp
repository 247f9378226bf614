/*
 * Turns an upload reply body into a single reply text and reads the server's verdict from it. Each
 * reader splits the reply at ";" itself, so they do not share results, except that ServerMessage
 * builds on ServerReplyCode.
 */
#include "common/uploadreply.h"

#include <charconv>

#include "common/blanks.h"
#include "common/pubfunc.h"

namespace seal {
namespace {

std::vector<std::string> pieces(std::string_view reply) {
    std::vector<std::string> out;
    SplitText(reply, ";", out);
    return out;
}

std::optional<int> decimal(std::string_view text) {
    text = TrimBlanks(text);
    // from_chars rejects a leading '+', so it is dropped here: "+12" reads as 12. A '-' is left
    // for from_chars, so "-5" reads as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A Z number as the server names it: 1 to 4 digits, nothing else.
std::optional<int> zNumber(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    // Only digits pass, so the decimal call below cannot fail: four digits always fit an int.
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    const int value = *decimal(text);
    // "0" or "0000" reads as 0 and is refused, keeping the result within 1 to 9999.
    if (value < 1) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::vector<std::string> ReplyLines(std::string_view body) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < body.size()) {
        const std::size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(body.substr(start));
            break;
        }
        lines.emplace_back(body.substr(start, end - start));
        start = end + 1;
        // A CR directly followed by LF ends one line, not two, so "A\r\nB\rC" gives A, B, C, while
        // "A\n\nB" keeps an empty middle line.
        if (body[end] == '\r' && start < body.size() && body[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string ReplyText(const std::vector<std::string>& lines) {
    std::string joined;
    for (const auto& line : lines) {
        joined.append(line);
        // An empty line adds just a blank. Blanks at either end are trimmed afterwards, but runs
        // of blanks inside the text stay.
        joined.push_back(' ');
    }
    return std::string(TrimBlanks(joined));
}

bool IsAcceptedReply(std::string_view reply) {
    return reply.size() == 2 && (reply[0] == 'O' || reply[0] == 'o') && (reply[1] == 'K' || reply[1] == 'k');
}

int ServerReplyCode(std::string_view reply) {
    const auto parts = pieces(reply);
    if (parts.size() < 2) {
        return 0;
    }
    return decimal(parts[1]).value_or(0);
}

std::string_view ServerMessage(std::string_view reply) {
    const int code = ServerReplyCode(reply);
    // Any code other than 0 to 4 falls back to entry 0: "ERR;7" shows "unknown error".
    if (code < 0 || code >= static_cast<int>(kServerMessages.size())) {
        return kServerMessages[0];
    }
    return kServerMessages[static_cast<std::size_t>(code)];
}

ReplyVerdict ClassifyReply(std::string_view reply) {
    if (IsAcceptedReply(reply)) {
        return {ReplyKind::Accepted, std::nullopt};
    }
    const auto parts = pieces(reply);
    // The first piece is compared with "ERR" case-sensitively, so "err;99" is Unknown.
    if (parts.size() < 2 || TrimBlanks(parts[0]) != "ERR") {
        return {};
    }
    const std::string_view code = TrimBlanks(parts[1]);
    // The code is compared as text, so "099" or "+3" is not recognised here, even though
    // ServerReplyCode reads "+3" as 3.
    if (code == "99") {
        return {ReplyKind::KeyError, std::nullopt};
    }
    if (code == "3" && parts.size() >= 3) {
        if (const auto held = zNumber(parts[2])) {
            return {ReplyKind::AlreadyHeld, held};
        }
    }
    return {};
}

}  // namespace seal
