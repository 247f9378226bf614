/*
 * Parses the text reply of GetESDStatus by fixed character positions. Each part is read on its own
 * and keeps its default when the reply is too short or the characters are wrong. The parse itself
 * never fails: it yields the status bytes from characters 0 to 5, the counters from 6 to 15, the
 * unfetched-Z flag at 16 and the 48-hour warning at 17 to 28.
 */
#include "common/esdstatusreply.h"

#include "common/hexdigit.h"
#include "common/signaturerec.h"

namespace seal {
namespace {

constexpr std::size_t kSignaturesAt = 6;
constexpr std::size_t kSignaturesLength = 6;
constexpr std::size_t kOpenDayAt = 12;
constexpr std::size_t kOpenDayLength = 4;
constexpr std::size_t kUnfetchedZAt = 16;
constexpr std::size_t kWarningAt = 17;
constexpr std::size_t kWarningLength = 12;

// Returns nothing when the text ends before position + count or when a character there is not a
// decimal digit.
std::optional<int> digitsAt(std::string_view text, std::size_t position, std::size_t count) {
    if (text.size() < position + count) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text.substr(position, count)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The status byte at pair index, when its two characters are hexadecimal digits.
std::optional<std::uint8_t> statusByte(std::string_view reply, std::size_t index) {
    if (reply.size() < index * 2 + 2) {
        return std::nullopt;
    }
    const int high = HexDigitValue(reply[index * 2]);
    const int low = HexDigitValue(reply[index * 2 + 1]);
    if (high < 0 || low < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(high << 4 | low);
}

}  // namespace

TEsdStatusReply ParseEsdStatusReply(std::string_view reply) {
    TEsdStatusReply status;
    std::array<std::uint8_t, 3> bytes{};
    bool readable = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = statusByte(reply, i);
        readable = readable && byte.has_value();
        // An unreadable pair counts as 8 for the first byte and 0 for the others. readable stays
        // true only if all three pairs read.
        bytes[i] = byte.value_or(i == 0 ? 8 : 0);
    }
    status.routingBytes = bytes;
    // bytes and hexDigits are set only when all six characters are hex, so text() and sta2() fall
    // back to their defaults otherwise.
    if (readable) {
        status.bytes = bytes;
        status.hexDigits = std::string(reply.substr(0, 6));
    }
    const auto signatures = digitsAt(reply, kSignaturesAt, kSignaturesLength);
    const auto zNo = digitsAt(reply, kOpenDayAt, kOpenDayLength);
    // The counters are set only when both numbers read. A reply cut off after the signatures gives
    // no counters.
    if (signatures && zNo) {
        status.counters = TEsdDayCounters{*zNo, *signatures};
    }
    // Only the character '1' sets the flag. A missing character leaves it false.
    status.unfetchedZ = reply.size() > kUnfetchedZAt && reply[kUnfetchedZAt] == '1';
    if (reply.size() >= kWarningAt + kWarningLength) {
        const std::string_view warning = reply.substr(kWarningAt, kWarningLength);
        // Twelve zeros mean no warning, so warning48h stays empty.
        if (warning != std::string_view("000000000000")) {
            status.warning48h = std::string(warning);
        }
    }
    return status;
}

std::string TEsdStatusReply::text() const { return StatusText(hexDigits).value_or("000 000 000"); }

}  // namespace seal
