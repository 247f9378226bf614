#pragma once

// Text helpers of the station engine: names that compare without regard to
// case (INI keys, SQL column names) and values trimmed of surrounding blanks.

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace seal::station {

inline bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

inline std::string Trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace seal::station
