#include "codepager/encodingname.h"

#include <algorithm>
#include <array>

namespace seal::codepager {
namespace {

struct Alias {
    std::string_view name;
    std::string_view iconv;
};

// The Greek system code page stands in for "the system's ANSI code page": the
// stations run on Greek systems and the process locale here says nothing
// about the documents they receive.
constexpr std::string_view kSystemAnsi = "CP1253";

// UTF-16LE, never plain UTF-16: iconv writes a byte-order mark for that one.
constexpr std::array kAliases{
    Alias{"CP1253", "CP1253"}, Alias{"CP737", "CP737"},    Alias{"UTF8", "UTF-8"},
    Alias{"UTF7", "UTF-7"},    Alias{"ANSI", kSystemAnsi}, Alias{"Default", kSystemAnsi},
    Alias{"Unicode", "UTF-16LE"}, Alias{"ASCII", "ASCII"},
};

// ASCII folding only: names are plain ASCII and the locale must not change
// how they compare.
bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string_view iconvName(std::string_view name) {
    for (const auto& alias : kAliases) {
        if (sameName(alias.name, name)) {
            return alias.iconv;
        }
    }
    return "CP1253";
}

}  // namespace seal::codepager
