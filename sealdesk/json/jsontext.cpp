#include "sealdesk/json/jsontext.h"

#include <array>
#include <charconv>
#include <cstring>

#include "codepager/codepager.h"

namespace seal::station {
namespace {

// Length of the valid UTF-8 sequence at the start of text, 0 when there is none
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
std::size_t utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

bool isUtf8(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8SequenceLength(text);
        if (length == 0) {
            return false;
        }
        text.remove_prefix(length);
    }
    return true;
}

// The UTF-8 form of each CP1253 byte from 0x80 up, asked of the code-page
// library once: byte by byte, so a zero byte in a text cannot end it early.
const std::array<std::string, 128>& cp1253Upper() {
    static const std::array<std::string, 128> table = [] {
        std::array<std::string, 128> forms;
        for (std::size_t i = 0; i < forms.size(); ++i) {
            char buffer[8] = {static_cast<char>(0x80 + i)};
            // One byte becomes at most three; the zero bytes after it mark its end.
            const bool converted = CPConvertBuf("CP1253", "UTF8", buffer, 3) == CODEPAGER_OK;
            forms[i] = converted ? std::string(buffer, std::strlen(buffer)) : "?";
        }
        return forms;
    }();
    return table;
}

}  // namespace

std::string Utf8Text(std::string_view text) {
    if (isUtf8(text)) {
        return std::string(text);
    }
    std::string converted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        converted += byte < 0x80 ? std::string(1, c) : cp1253Upper()[byte - 0x80];
    }
    return converted;
}

Json JsonText(std::string_view text) { return Utf8Text(text); }

Json JsonTextOrNull(const std::optional<std::string>& text) { return text ? JsonText(*text) : Json(nullptr); }

Json JsonNumberOrNull(const std::optional<std::int64_t>& number) { return number ? Json(*number) : Json(nullptr); }

std::optional<std::int64_t> DecimalNumber(std::string_view digits) {
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    const bool whole = !digits.empty() && digits.front() != '-' && error == std::errc() &&
                       end == digits.data() + digits.size();
    return whole ? std::optional(number) : std::nullopt;
}

std::string JsonLine(const Json& document) {
    return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace seal::station
