#pragma once

// What the ESD's status says about its open fiscal day: its number and how
// many documents it has signed in it. The journal compares them before and
// after a signature to know whether the ESD signed.

#include <optional>
#include <string>
#include <string_view>

namespace seal::station {

struct TEsdDayCounters {
    int zNo = 0;         // the open fiscal day
    int signatures = 0;  // documents signed in it

    bool operator==(const TEsdDayCounters&) const = default;
};

// Reads the status text as GetESDStatus gives it: six status digits, then the
// day's signatures (six digits) and the open day (four digits). None when the
// text is shorter or those are not digits.
std::optional<TEsdDayCounters> ParseDayCounters(std::string_view statusOutput);

// Asks the ESD (GetESDStatus under the status-fetch lock); none when it does
// not answer.
std::optional<TEsdDayCounters> ReadDayCounters(const std::string& serial);

}  // namespace seal::station
