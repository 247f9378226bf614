#pragma once

#include <string>
#include <vector>

namespace seal::test {

// Every piece between separators, a trailing empty piece included: tests
// check field counts exactly, so nothing may be dropped on the way.
inline std::vector<std::string> SplitAll(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

}  // namespace seal::test
