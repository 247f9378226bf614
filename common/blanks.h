#pragma once

// What counts as blank around a text: the space and every control character
// below it. Serials, numbers and reply texts arrive padded with any of them
// (device fields, business programs, the tax server), and one rule for all
// keeps a text that is trimmed in one place equal to the same text trimmed in
// another.

#include <string_view>

namespace seal {

constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

constexpr std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace seal
