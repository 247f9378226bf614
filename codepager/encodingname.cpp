#include "codepager/encodingname.h"

#include <algorithm>
#include <array>

namespace seal::codepager {
namespace {

struct Alias {
    std::string_view name;
    Encoding encoding;
};

// The Greek system code page stands in for "the system's ANSI code page" on
// every system, Windows included: the stations run on Greek systems and the
// process's locale or ANSI code page says nothing about the documents they
// receive.
constexpr Encoding kSystemAnsi = Encoding::Cp1253;

constexpr std::array kAliases{
    Alias{"CP1253", Encoding::Cp1253},    Alias{"CP737", Encoding::Cp737}, Alias{"UTF8", Encoding::Utf8},
    Alias{"UTF7", Encoding::Utf7},        Alias{"ANSI", kSystemAnsi},      Alias{"Default", kSystemAnsi},
    Alias{"Unicode", Encoding::Utf16le}, Alias{"ASCII", Encoding::Ascii},
};

// ASCII folding only: names are plain ASCII and the locale must not change
// how they compare.
bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

Encoding encodingOf(std::string_view name) {
    for (const auto& alias : kAliases) {
        if (sameName(alias.name, name)) {
            return alias.encoding;
        }
    }
    return Encoding::Cp1253;
}

}  // namespace seal::codepager
