// The Windows transcoder: MultiByteToWideChar and WideCharToMultiByte, with
// UTF-16 as the middle form. The Linux transcoder over iconv is the reference
// for every byte: a station's documents must convert the same on both
// systems, so where Windows' own rules differ (bytes CP1253 leaves undefined,
// invalid UTF-8 and UTF-16) this file follows iconv's, not Windows'.
#include "codepager/transcoder.h"

#include <windows.h>

#include <array>
#include <climits>
#include <optional>
#include <string>
#include <utility>

namespace seal::codepager {
namespace {

constexpr wchar_t kQuestionMark = L'?';

// Windows maps CP1253's seventeen undefined bytes to private-use or C1
// characters instead of refusing them; iconv refuses them, and so do we.
constexpr std::array<unsigned char, 17> kCp1253Undefined{0x81, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98,
                                                         0x9A, 0x9C, 0x9D, 0x9E, 0x9F, 0xAA, 0xD2, 0xFF};

bool isSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

int checkedLength(std::size_t size) {
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw TranscodeError("text too long");
    }
    return static_cast<int>(size);
}

// One table per single-byte code page, read from the system once: the
// character of each byte, or nothing for a byte the page leaves undefined.
using ByteTable = std::array<std::optional<wchar_t>, 256>;

ByteTable readByteTable(UINT codePage) {
    ByteTable table;
    for (unsigned byte = 0; byte < table.size(); ++byte) {
        const char in = static_cast<char>(byte);
        wchar_t out = 0;
        if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) == 1) {
            table[byte] = out;
        }
    }
    return table;
}

const ByteTable& cp1253Table() {
    static const ByteTable table = [] {
        ByteTable read = readByteTable(1253);
        for (const unsigned char byte : kCp1253Undefined) {
            read[byte].reset();
        }
        return read;
    }();
    return table;
}

const ByteTable& cp737Table() {
    static const ByteTable table = readByteTable(737);
    return table;
}

// Seven bits: a byte above 0x7F is no ASCII, whatever code page 20127 makes
// of it.
const ByteTable& asciiTable() {
    static const ByteTable table = [] {
        ByteTable read;
        for (unsigned byte = 0; byte < 0x80; ++byte) {
            read[byte] = static_cast<wchar_t>(byte);
        }
        return read;
    }();
    return table;
}

struct SingleByte {
    UINT codePage;
    const ByteTable& table;
};

std::optional<SingleByte> singleByte(Encoding encoding) {
    switch (encoding) {
    case Encoding::Cp1253: return SingleByte{1253, cp1253Table()};
    case Encoding::Cp737: return SingleByte{737, cp737Table()};
    case Encoding::Ascii: return SingleByte{20127, asciiTable()};
    default: return std::nullopt;
    }
}

std::wstring decodeSingleByte(const ByteTable& table, std::string_view input) {
    std::wstring text;
    text.reserve(input.size());
    for (const char byte : input) {
        text += table[static_cast<unsigned char>(byte)].value_or(kQuestionMark);
    }
    return text;
}

// The bytes of one UTF-8 character a lead byte announces, as iconv counts
// them (F5..F7 announce four and are refused only once complete); 0 for a
// byte that starts no character.
std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 0;
}

bool isContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Character by character, for a text the system refused as a whole: each
// complete character the system accepts is kept; any other byte becomes one
// '?' and the next byte is tried. A character cut by the end of the text
// (only continuation bytes follow its lead) is one '?'.
std::wstring decodeUtf8Slowly(std::string_view input) {
    std::wstring text;
    std::size_t at = 0;
    while (at < input.size()) {
        const std::size_t length = utf8Length(static_cast<unsigned char>(input[at]));
        if (length > 0 && at + length > input.size()) {
            bool cut = true;
            for (std::size_t i = at + 1; i < input.size(); ++i) {
                cut = cut && isContinuation(input[i]);
            }
            if (cut) {
                text += kQuestionMark;
                break;
            }
        }
        std::array<wchar_t, 2> units{};
        const int decoded = length == 0 || at + length > input.size()
                                ? 0
                                : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, input.data() + at,
                                                      static_cast<int>(length), units.data(), 2);
        if (decoded <= 0) {
            text += kQuestionMark;
            ++at;
            continue;
        }
        text.append(units.data(), static_cast<std::size_t>(decoded));
        at += length;
    }
    return text;
}

std::wstring decodeUtf8(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    const int size = checkedLength(input.size());
    std::wstring text(input.size(), L'\0');
    const int decoded = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, input.data(), size, text.data(), size);
    if (decoded <= 0) {
        return decodeUtf8Slowly(input);
    }
    text.resize(static_cast<std::size_t>(decoded));
    return text;
}

// A surrogate without its partner becomes '?', as iconv has no character
// for it either.
std::wstring withoutLoneSurrogates(std::wstring text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool pair = isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]);
        if (pair) {
            ++at;
        } else if (isSurrogate(text[at])) {
            text[at] = kQuestionMark;
        }
    }
    return text;
}

// Code page 65000 takes no flags: what it makes of a broken text is the
// system's choice, except that UTF-7 may spell out a lone surrogate.
std::wstring decodeUtf7(std::string_view input) {
    if (input.empty()) {
        return {};
    }
    const int size = checkedLength(input.size());
    const int needed = MultiByteToWideChar(CP_UTF7, 0, input.data(), size, nullptr, 0);
    if (needed <= 0) {
        throw TranscodeError("UTF-7 text refused");
    }
    std::wstring text(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF7, 0, input.data(), size, text.data(), needed);
    return withoutLoneSurrogates(std::move(text));
}

// Read directly: code page 1200 is not one MultiByteToWideChar takes
// everywhere. A lone surrogate is one '?' and the text stays aligned; a text
// that ends inside a character (an odd byte, a high surrogate without its
// pair) ends with one '?'.
std::wstring decodeUtf16le(std::string_view input) {
    std::wstring text;
    text.reserve(input.size() / 2 + 1);
    const auto unitAt = [&](std::size_t at) {
        return static_cast<wchar_t>(static_cast<unsigned char>(input[at]) |
                                    (static_cast<unsigned char>(input[at + 1]) << 8));
    };
    std::size_t at = 0;
    while (at + 2 <= input.size()) {
        const wchar_t unit = unitAt(at);
        if (!isSurrogate(unit)) {
            text += unit;
            at += 2;
            continue;
        }
        if (isHighSurrogate(unit) && at + 4 > input.size()) {
            break;
        }
        if (isHighSurrogate(unit) && isLowSurrogate(unitAt(at + 2))) {
            text += unit;
            text += unitAt(at + 2);
            at += 4;
            continue;
        }
        text += kQuestionMark;
        at += 2;
    }
    if (at < input.size()) {
        text += kQuestionMark;
    }
    return text;
}

std::wstring decode(Encoding from, std::string_view input) {
    if (const auto page = singleByte(from)) {
        return decodeSingleByte(page->table, input);
    }
    switch (from) {
    case Encoding::Utf8: return decodeUtf8(input);
    case Encoding::Utf7: return decodeUtf7(input);
    case Encoding::Utf16le: return decodeUtf16le(input);
    default: throw TranscodeError("unknown encoding");
    }
}

std::string encodeWith(UINT codePage, DWORD flags, std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = checkedLength(text.size());
    const char* fallback = flags == 0 ? nullptr : "?";
    const int needed = WideCharToMultiByte(codePage, flags, text.data(), size, nullptr, 0, fallback, nullptr);
    if (needed <= 0) {
        throw TranscodeError("no conversion to code page " + std::to_string(codePage));
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), size, bytes.data(), needed, fallback, nullptr);
    return bytes;
}

// A character outside the page becomes '?', never a look-alike (no best
// fit); a character beyond the 16-bit plane is one '?', not one per
// surrogate; a byte the page leaves undefined is never written.
std::string encodeSingleByte(const SingleByte& page, std::wstring_view text) {
    std::wstring plane;
    plane.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const bool pair = isHighSurrogate(text[at]) && at + 1 < text.size() && isLowSurrogate(text[at + 1]);
        plane += pair ? kQuestionMark : text[at];
        at += pair ? 1 : 0;
    }
    std::string bytes = encodeWith(page.codePage, WC_NO_BEST_FIT_CHARS, plane);
    for (char& byte : bytes) {
        if (!page.table[static_cast<unsigned char>(byte)]) {
            byte = '?';
        }
    }
    return bytes;
}

std::string encodeUtf16le(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const wchar_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    }
    return bytes;
}

// The decoders leave no lone surrogate, so UTF-8 and UTF-7 can hold every
// character of the text.
std::string encode(Encoding to, std::wstring_view text) {
    if (const auto page = singleByte(to)) {
        return encodeSingleByte(*page, text);
    }
    switch (to) {
    case Encoding::Utf8: return encodeWith(CP_UTF8, 0, text);
    case Encoding::Utf7: return encodeWith(CP_UTF7, 0, text);
    case Encoding::Utf16le: return encodeUtf16le(text);
    default: throw TranscodeError("unknown encoding");
    }
}

}  // namespace

// The whole text is converted and then cut: UTF-7 is stateful, and a text cut
// into pieces would close and reopen its encoded runs at every cut.
std::string transcode(Encoding from, Encoding to, std::string_view input, std::size_t limit) {
    std::string bytes = encode(to, decode(from, input));
    if (bytes.size() > limit) {
        bytes.resize(limit);
    }
    return bytes;
}

}  // namespace seal::codepager
