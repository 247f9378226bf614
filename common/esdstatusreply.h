#pragma once

// The ESD's status reply, read once for every part that needs it. The reply of
// GetESDStatus is: six hexadecimal digits (the three status bytes), the day's
// signatures (6 digits), the open fiscal day (4), the flag of a Z record no
// client fetched (1) and the 48-hour warning "ddmmyyyyhhnn" (12), the later
// parts only as far as the ESD sends them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seal {

// What the ESD says about its open fiscal day.
struct TEsdDayCounters {
    int zNo = 0;         // the open fiscal day
    int signatures = 0;  // documents signed in it

    bool operator==(const TEsdDayCounters&) const = default;
};

// The status line of an answer for an ESD that cannot be reached.
inline constexpr const char* kUnreachableStatus = "000 000 008";

struct TEsdStatusReply {
    // The three status bytes; none when the first six characters are not
    // hexadecimal digits.
    std::optional<std::array<std::uint8_t, 3>> bytes;
    std::string hexDigits = "000000";  // the first six characters as given, when they are the bytes
    // The bytes the routing rules judge by, pair by pair: an unreadable first
    // byte counts as 8 (blocked), so a failed query never lets an ESD sign; an
    // unreadable later one as 0.
    std::array<std::uint8_t, 3> routingBytes{8, 0, 0};
    std::optional<TEsdDayCounters> counters;
    bool unfetchedZ = false;     // a closed day's Z record waits for a client
    std::string warning48h;      // "ddmmyyyyhhnn"; empty when the ESD gave none or all zeros

    const std::string& hex() const { return hexDigits; }
    // "%0.3d %0.3d %.3d" of the bytes ("000 000 000" without them), the form
    // answers carry.
    std::string text() const;
    std::uint8_t sta2() const { return bytes ? (*bytes)[1] : 0; }
};

TEsdStatusReply ParseEsdStatusReply(std::string_view reply);

}  // namespace seal
