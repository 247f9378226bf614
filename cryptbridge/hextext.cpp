/*
 * Turns hexadecimal text into bytes and back for the C exports. decodeHex trims surrounding
 * blanks, requires an even digit count and maps each digit pair through digitValue; encodeHex
 * emits two upper-case digits per byte.
 */
#include "cryptbridge/hextext.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace seal::crypt {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The library is a leaf with a C ABI that links nothing of the project, so it
// reads hexadecimal digits itself instead of through common/hexdigit.h.
int digitValue(char c) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    // Lower-casing lets 'A' to 'F' match, and the table position is the value: 'C' becomes 'c' at
    // index 12.
    const auto at = kDigits.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Blanks between digits stay and later fail as non-digits; an all-blank text trims to empty and
// decodes to zero bytes.
std::string_view trimmed(const char* text) {
    std::string_view view(text, std::strlen(text));
    while (!view.empty() && isBlank(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && isBlank(view.back())) {
        view.remove_suffix(1);
    }
    return view;
}

}  // namespace

Bytes decodeHex(const char* text) {
    if (text == nullptr) {
        throw CryptoFailure("missing hexadecimal text");
    }
    const std::string_view digits = trimmed(text);
    if (digits.size() % 2 != 0) {
        throw CryptoFailure("odd number of hexadecimal digits");
    }
    Bytes bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digitValue(digits[2 * i]);
        const int low = digitValue(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            throw CryptoFailure("not a hexadecimal digit");
        }
        // The first digit of a pair is the high half: "7f" gives 7 * 16 + 15 = 127.
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::string encodeHex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first: 0x3C gives "3C".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

}  // namespace seal::crypt
