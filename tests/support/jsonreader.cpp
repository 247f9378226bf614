/*
 * Reads JSON by recursive descent: one Reader walks the text with a single position, each read
 * function starts at the character that picked it and leaves the position after what it read, and
 * every failure comes back as an empty optional that ends the whole read. ReadJson makes one
 * Reader per call, and the document is accepted only when a value is followed by nothing but
 * blanks. JsonValue holds one alternative of a variant, and its accessors give a fixed fallback (a
 * shared null, an empty array, "", nothing) for the wrong alternative, so lookups can be chained
 * without checks.
 */
#include "tests/support/jsonreader.h"

#include <cstdlib>

namespace seal::test {
namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Trailing text is refused: for "1 2" the value 1 is read, the position stops at '2' and
    // differs from the size, so nothing is returned.
    std::optional<JsonValue> document() {
        auto value = readValue();
        skipBlanks();
        return value && at_ == text_.size() ? value : std::nullopt;
    }

private:
    void skipBlanks() {
        // Only space, tab, line feed and carriage return count as blanks; a form feed or other
        // byte stays and fails the read.
        while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }

    // Blanks before the character are skipped, so separators such as ':' and ',' may follow
    // blanks.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    // Matches literally at the position without skipping blanks; substr is given a position no
    // larger than the size, so it never throws.
    bool takeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    std::optional<JsonValue> readValue() {
        // Nesting deeper than 64 values fails the read; "[[1]]" reaches a depth of 3 while reading
        // the 1.
        if (++depth_ > 64) {
            return std::nullopt;
        }
        skipBlanks();
        std::optional<JsonValue> value;
        // An empty text, or one of blanks only, holds no value.
        if (at_ >= text_.size()) {
            value = std::nullopt;
        } else if (text_[at_] == '{') {
            value = readObject();
        } else if (text_[at_] == '[') {
            value = readArray();
        } else if (text_[at_] == '"') {
            if (auto text = readString()) {
                value = JsonValue(std::move(*text));
            }
        } else if (takeWord("true")) {
            value = JsonValue(true);
        } else if (takeWord("false")) {
            value = JsonValue(false);
        } else if (takeWord("null")) {
            value = JsonValue();
        } else {
            // Anything else must be a number; readNumber refuses letters, so unknown words such as
            // "nul" fail here.
            value = readNumber();
        }
        --depth_;
        return value;
    }

    std::optional<JsonValue> readObject() {
        // The caller saw '{', so this steps past it.
        ++at_;
        JsonValue::Object members;
        if (take('}')) {
            return JsonValue(std::move(members));
        }
        do {
            skipBlanks();
            // Member names must be strings; a '}' right after a comma fails here, which is how a
            // trailing comma in an object is refused.
            auto name = at_ < text_.size() && text_[at_] == '"' ? readString() : std::nullopt;
            if (!name || !take(':')) {
                return std::nullopt;
            }
            // Each member value is read with readValue, so it counts toward the depth limit.
            auto value = readValue();
            if (!value) {
                return std::nullopt;
            }
            // Duplicate names are all kept, in document order.
            members.emplace_back(std::move(*name), std::move(*value));
        } while (take(','));
        return take('}') ? std::optional(JsonValue(std::move(members))) : std::nullopt;
    }

    std::optional<JsonValue> readArray() {
        ++at_;
        JsonValue::Array items;
        if (take(']')) {
            return JsonValue(std::move(items));
        }
        do {
            // A ']' right after a comma reaches readNumber and fails, which refuses a trailing
            // comma in an array.
            auto value = readValue();
            if (!value) {
                return std::nullopt;
            }
            items.push_back(std::move(*value));
        } while (take(','));
        return take(']') ? std::optional(JsonValue(std::move(items))) : std::nullopt;
    }

    std::optional<JsonValue> readNumber() {
        // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = at_;
        // Consumes a run of ASCII digits and returns how many it took.
        const auto digits = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - first;
        };
        takeWord("-");
        const std::size_t integerStart = at_;
        const std::size_t integerDigits = digits();
        // "0" and "-0" pass, but "012" has three digits starting with '0' and is refused, as is a
        // lone "-" with no digits.
        if (integerDigits == 0 || (integerDigits > 1 && text_[integerStart] == '0')) {
            return std::nullopt;
        }
        // A point needs at least one digit after it, so "1." fails.
        if (takeWord(".") && digits() == 0) {
            return std::nullopt;
        }
        if (takeWord("e") || takeWord("E")) {
            // The short-circuit takes at most one sign, so "1e+-2" fails at the digits.
            takeWord("+") || takeWord("-");
            if (digits() == 0) {
                return std::nullopt;
            }
        }
        // The span checked above is copied into a std::string so that strtod sees it with a
        // terminator and converts nothing beyond it.
        return JsonValue(std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr));
    }

    // Encodes a code point as one to four UTF-8 bytes, the lead byte's high bits giving the
    // length.
    static void appendUtf8(std::string& out, unsigned long code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Reads exactly four hex digits at the position and advances only on success.
    std::optional<unsigned long> readHex4() {
        if (at_ + 4 > text_.size()) {
            return std::nullopt;
        }
        const std::string digits(text_.substr(at_, 4));
        char* end = nullptr;
        const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
        // strtoul must use all four characters, and a sign or space, which strtoul would otherwise
        // accept, is refused.
        if (end != digits.c_str() + 4 || digits.find_first_of("+- ") != std::string::npos) {
            return std::nullopt;
        }
        at_ += 4;
        return code;
    }

    // A raw UTF-8 sequence copied from the document; false when it is not one.
    bool copyUtf8(std::string& out) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned char lead = byte(at_);
        // The lead byte sets the length: F0 to F4 give 4, E0 to EF give 3, C2 to DF give 2; 80 to
        // C1 give 0 and are refused, and F5 to FF are refused by the next check.
        const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || at_ + length > text_.size()) {
            return false;
        }
        // The mask keeps the lead's payload bits: 0xFF >> 3 is 0x1F for two bytes, 0x0F for three
        // and 0x07 for four.
        unsigned long code = lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(at_ + i) & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (byte(at_ + i) & 0x3F);
        }
        // Overlong forms, values past U+10FFFF and surrogates are refused: E0 80 80 decodes to 0,
        // below 0x800; F4 90 80 80 decodes to 0x110000; ED A0 80 decodes to 0xD800.
        const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        // The checked bytes are copied unchanged, not encoded again.
        out.append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    std::optional<std::string> readString() {
        // Steps past the opening quote the caller saw.
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"') {
                ++at_;
                return out;
            }
            // Raw control bytes below 0x20 must come escaped in a string.
            if (byte < 0x20) {
                return std::nullopt;
            }
            if (byte >= 0x80) {
                // copyUtf8 advances the position itself, so the loop continues without the step
                // below.
                if (!copyUtf8(out)) {
                    return std::nullopt;
                }
                continue;
            }
            ++at_;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            const char escaped = text_[at_++];
            // Both views pair by position: 'n' is at index 5 of the first and '\n' at index 5 of
            // the second.
            static constexpr std::string_view kFrom = "\"\\/bfnrt";
            static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
            if (const auto index = kFrom.find(escaped); index != std::string_view::npos) {
                out += kTo[index];
            } else if (escaped == 'u') {
                const auto code = readHex4();
                if (!code || (*code >= 0xD800 && *code <= 0xDFFF)) {
                    return std::nullopt;  // our writers never need surrogate pairs
                }
                appendUtf8(out, *code);
            } else {
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // A view into the caller's text, which outlives the Reader because ReadJson keeps the Reader
    // only for the length of the call.
    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;
};

// One static null value, so operator[] can return a reference for a missing member and v["a"]["b"]
// stays valid.
const JsonValue& nullValue() {
    static const JsonValue none;
    return none;
}

}  // namespace

// A linear search in document order; with duplicate names the first member wins.
const JsonValue& JsonValue::operator[](std::string_view name) const {
    if (const auto* members = std::get_if<Object>(&value_)) {
        for (const auto& [key, value] : *members) {
            if (key == name) {
                return value;
            }
        }
    }
    return nullValue();
}

// A static empty array keeps the returned reference valid when this holds no array.
const JsonValue::Array& JsonValue::items() const {
    static const Array none;
    const auto* items = std::get_if<Array>(&value_);
    return items ? *items : none;
}

// Returns a copy of the string.
std::string JsonValue::text() const {
    const auto* text = std::get_if<std::string>(&value_);
    return text ? *text : std::string();
}

std::optional<double> JsonValue::number() const {
    const auto* number = std::get_if<double>(&value_);
    return number ? std::optional(*number) : std::nullopt;
}

std::optional<bool> JsonValue::truth() const {
    const auto* truth = std::get_if<bool>(&value_);
    return truth ? std::optional(*truth) : std::nullopt;
}

std::optional<JsonValue> ReadJson(std::string_view text) {
    return Reader(text).document();
}

}  // namespace seal::test
