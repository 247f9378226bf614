/*
 * Converts between the byte fields of ESD frames and ConvValue, in both directions. Decode and
 * Encode pick one read or write method by kind and move the running position past the field. Reads
 * go through byteAt, so a field past the received bytes reads as zero. Writes check the field's
 * range before storing anything. Numbers are big-endian; BCD text is packed from the right with
 * leading zeros as F nibbles, which StripBcdText turns back into zeros on read. Date and date-time
 * writes build a digit text and pack it with BcdToBytes.
 */
#include "common/dataconv.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <optional>
#include <system_error>

#include "common/blanks.h"
#include "common/hexdigit.h"

namespace seal {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte at pos, or zero past the end: a reply layout may reach beyond what
// arrived, and those parts read as the zero fill of the reply buffer.
std::uint8_t byteAt(TDataConv::ConstBytes buffer, std::size_t pos) {
    return pos < buffer.size() ? buffer[pos] : 0;
}

// A BCD byte read as a two-digit decimal number; nothing when a nibble is not a digit.
std::optional<int> bcdByte(std::uint8_t byte) {
    // Example: 0x25 gives 2 and 5, read as 25; 0x3A has a low nibble of 10 and gives nothing.
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    if (high > 9 || low > 9) {
        return std::nullopt;
    }
    return high * 10 + low;
}

// A negative decimals gives a fraction, so scaling then multiplies instead of divides.
double powerOfTen(int decimals) {
    return std::pow(10.0, decimals);
}

// to_chars with no format writes the shortest text that reads back to the same double, for example
// 0.1 as "0.1". That always fits in 64 characters, so result.ptr lies inside the array.
std::string formatDouble(double value) {
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// from_chars rejects a leading '+', so it is dropped here. A partial parse such as "12abc", an
// out-of-range value and "inf" or "nan" all give nothing.
std::optional<double> parseDouble(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The value as the text a conversion works on; date-times have no text form here.
std::optional<std::string> asText(const ConvValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*integer);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return formatDouble(*number);
    }
    return std::nullopt;
}

// Integers beyond 2^53 lose their low digits in the double. Date-times give nothing, so number
// fields refuse them.
std::optional<double> asNumber(const ConvValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return parseDouble(*text);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return std::isfinite(*number) ? std::optional<double>(*number) : std::nullopt;
    }
    return std::nullopt;
}

// Date-time 0 becomes 1899-12-30, so DateToBytes packs it from the text "18991230".
std::optional<EsdDateTime> asDateTime(const ConvValue& value) {
    if (const auto* when = std::get_if<EsdDateTime>(&value)) {
        return IsZeroDateTime(*when) ? ZeroDateAsCalendar() : *when;
    }
    return std::nullopt;
}

// Compares against size - pos so that pos + count is never formed and cannot overflow. Example:
// size 10, pos 8, count 3 fails because 3 > 2.
bool fits(std::size_t size, std::size_t pos, int count) {
    return count >= 0 && pos <= size && static_cast<std::size_t>(count) <= size - pos;
}

// The value is taken modulo 100 and made non-negative: 2024 gives "24", 7 gives "07", -3 gives
// "97".
std::string twoDigits(int value) {
    const int v = ((value % 100) + 100) % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// Packed BCD from the right end of the field leftwards: leading '0' characters
// become F nibbles, a lone leftover character fills a low nibble. Stops at the
// first pair that is not hexadecimal, keeping what it already wrote.
bool writeBcd(std::string text, TDataConv::Bytes buffer, std::size_t pos, int count) {
    // Example: "0012" becomes "FF12". With count 3 this writes 0x12 into the last byte and 0xFF
    // into the middle byte, and leaves the first byte as it was. A text longer than 2*count loses
    // its leftmost characters. For "123" with count 2, the first byte gets 0x01.
    for (char& c : text) {
        if (c != '0') {
            break;
        }
        c = 'F';
    }
    std::size_t remaining = text.size();
    for (int written = 0; written < count && remaining > 0; ++written) {
        // Bytes are filled from the field's last byte leftwards.
        const std::size_t target = pos + static_cast<std::size_t>(count - 1 - written);
        int byte = 0;
        if (remaining >= 2) {
            const int high = HexDigitValue(text[remaining - 2]);
            const int low = HexDigitValue(text[remaining - 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            byte = high * 16 + low;
            remaining -= 2;
        } else {
            byte = HexDigitValue(text[0]);
            if (byte < 0) {
                return false;
            }
            remaining = 0;
        }
        buffer[target] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

}  // namespace

// Compares against the value-initialised LocalDateTime, the all-zero value described in the
// header.
bool IsZeroDateTime(const EsdDateTime& value) {
    return value == EsdDateTime{};
}

EsdDateTime ZeroDateAsCalendar() {
    EsdDateTime zero;
    zero.year = 1899;
    zero.month = 12;
    zero.day = 30;
    return zero;
}

// Setting value first means an unknown kind still yields an empty text. A negative count returns
// before pos moves.
void TDataConv::Decode(int kind, ConstBytes buffer, ConvValue& value, int decimals, int count, std::size_t& pos) const {
    value = std::string();
    if (count < 0) {
        return;
    }
    switch (kind) {
    case ckHex: value = BytesToHex(buffer, pos, count); break;
    case ckBcdText: value = BytesToBcdText(buffer, pos, count); break;
    case ckNumber: value = BytesToNumber(buffer, pos, count, decimals); break;
    case ckText: value = BytesToText(buffer, pos, count); break;
    case ckDateTime: value = BytesToDateTime(buffer, pos, count); break;
    case ckDate: value = BytesToDate(buffer, pos, count); break;
    case ckTime: value = BytesToTime(buffer, pos, count); break;
    case ckFloat: value = BytesToFloat(buffer, pos, count, decimals); break;
    case ckBcdAlt: value = BytesToBcdNumber(buffer, pos, count); break;
    default: break;
    }
    pos += static_cast<std::size_t>(count);
}

bool TDataConv::Encode(int kind, const ConvValue& value, int decimals, int count, std::size_t& pos, Bytes buffer) const {
    if (count < 0) {
        return false;
    }
    const std::size_t start = pos;
    pos += static_cast<std::size_t>(count);
    // pos has already advanced, so a field that does not fit still moves the position of the next
    // one.
    if (!fits(buffer.size(), start, count)) {
        return false;
    }
    switch (kind) {
    case ckHex: return BcdToBytes(value, buffer, start, count);
    case ckBcdText: return BcdToBytesUntrimmed(value, buffer, start, count);
    case ckNumber: return NumberToBytes(value, buffer, start, count, decimals);
    case ckText: return TextToBytes(value, buffer, start, count);
    case ckDateTime: return DateTimeToBytes(value, buffer, start, count);
    case ckDate: return DateToBytes(value, buffer, start, count);
    case ckFloat: return FloatToBytes(value, buffer, start, count, decimals);
    case ckBcdAlt: return BcdToBytesAlt(value, buffer, start, count);
    default: return false;
    }
}

// "000123" gives "123". "FF12" keeps no leading '0', so it becomes "0012", which undoes writeBcd's
// F padding. "0000" and "" give "".
std::string TDataConv::StripBcdText(std::string_view text) {
    const auto first = text.find_first_not_of('0');
    std::string result(first == std::string_view::npos ? std::string_view{} : text.substr(first));
    for (char& c : result) {
        if (c != 'F') {
            break;
        }
        c = '0';
    }
    return result;
}

// Each byte gives two upper-case digits, for example {0x0A, 0xF1} gives "0AF1". A count of zero or
// less gives "".
std::string TDataConv::BytesToHex(ConstBytes buffer, std::size_t pos, int count) const {
    std::string text;
    text.reserve(static_cast<std::size_t>(count > 0 ? count * 2 : 0));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t byte = byteAt(buffer, pos + static_cast<std::size_t>(i));
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0F];
    }
    return text;
}

std::string TDataConv::BytesToBcdNumber(ConstBytes buffer, std::size_t pos, int count) const {
    return StripBcdText(BytesToHex(buffer, pos, count));
}

std::string TDataConv::BytesToBcdText(ConstBytes buffer, std::size_t pos, int count) const {
    return StripBcdText(BytesToHex(buffer, pos, count));
}

// Only widths of 1 to 8 bytes are read; any other width gives 0. Example: count 2 with bytes FF 38
// is 0xFF38, whose complement is 0x00C7; adding one gives 200, so -200, and with decimals 2 the
// result is -2.0.
double TDataConv::BytesToNumber(ConstBytes buffer, std::size_t pos, int count, int decimals) const {
    if (count <= 0 || count > 8) {
        return 0;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i) {
        bits = (bits << 8) | byteAt(buffer, pos + static_cast<std::size_t>(i));
    }
    double value = 0;
    if ((byteAt(buffer, pos) & 0x80) != 0) {
        // Two's complement of count bytes: the magnitude is the complement plus one.
        const unsigned width = static_cast<unsigned>(count) * 8;
        // A width of 64 needs its own mask because shifting a 64-bit value by 64 is undefined.
        const std::uint64_t mask = width == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << width) - 1);
        const std::uint64_t magnitude = ((~bits) & mask) + 1;  // never wraps: the top bit is set
        value = -static_cast<double>(magnitude);
    } else {
        value = static_cast<double>(bits);
    }
    return value / powerOfTen(decimals);
}

// Zero and 0x01 bytes read as spaces, so padding reads as blanks. Nothing is trimmed here.
std::string TDataConv::BytesToText(ConstBytes buffer, std::size_t pos, int count) const {
    std::string text;
    text.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t byte = byteAt(buffer, pos + static_cast<std::size_t>(i));
        text += (byte == 0x00 || byte == 0x01) ? ' ' : static_cast<char>(byte);
    }
    return text;
}

// Example: 24 03 15 10 30 00 gives 2024-03-15 10:30:00. A nibble that is not a digit, or a date or
// time refused by isValidDate or isValidTime, gives date-time 0. Bytes past the sixth are ignored.
EsdDateTime TDataConv::BytesToDateTime(ConstBytes buffer, std::size_t pos, int count) const {
    if (count < 6) {
        return {};
    }
    std::array<int, 6> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto part = bcdByte(byteAt(buffer, pos + i));
        if (!part) {
            return {};
        }
        parts[i] = *part;
    }
    EsdDateTime value;
    value.year = parts[0] + 2000;
    value.month = parts[1];
    value.day = parts[2];
    value.hour = parts[3];
    value.minute = parts[4];
    value.second = parts[5];
    if (!isValidDate(value.year, value.month, value.day) || !isValidTime(value.hour, value.minute, value.second)) {
        return {};
    }
    return value;
}

EsdDateTime TDataConv::BytesToDate(ConstBytes buffer, std::size_t pos, int count) const {
    if (count < 3) {
        return {};
    }
    const auto year = bcdByte(byteAt(buffer, pos));
    const auto month = bcdByte(byteAt(buffer, pos + 1));
    const auto day = bcdByte(byteAt(buffer, pos + 2));
    if (!year || !month || !day || !isValidDate(*year + 2000, *month, *day)) {
        return {};
    }
    EsdDateTime value;
    value.year = *year + 2000;
    value.month = *month;
    value.day = *day;
    return value;
}

// With only two bytes the seconds are 0. The date part keeps its default.
EsdDateTime TDataConv::BytesToTime(ConstBytes buffer, std::size_t pos, int count) const {
    if (count < 2) {
        return {};
    }
    const auto hour = bcdByte(byteAt(buffer, pos));
    const auto minute = bcdByte(byteAt(buffer, pos + 1));
    const auto second = count >= 3 ? bcdByte(byteAt(buffer, pos + 2)) : std::optional<int>(0);
    if (!hour || !minute || !second || !isValidTime(*hour, *minute, *second)) {
        return {};
    }
    EsdDateTime value;
    value.hour = *hour;
    value.minute = *minute;
    value.second = *second;
    return value;
}

// Only an 8-byte field is read. Its big-endian bits are reinterpreted as a double and divided by
// 10^decimals; a NaN or infinite result reads as 0.
double TDataConv::BytesToFloat(ConstBytes buffer, std::size_t pos, int count, int decimals) const {
    if (count != 8) {
        return 0;
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        bits = (bits << 8) | byteAt(buffer, pos + i);
    }
    const double value = std::bit_cast<double>(bits) / powerOfTen(decimals);
    return std::isfinite(value) ? value : 0;
}

// Blanks around the text are trimmed first, so " 123 " packs as "123". A date-time value has no
// text form and fails.
bool TDataConv::BcdToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const {
    const auto text = asText(value);
    if (!text || !fits(buffer.size(), pos, count)) {
        return false;
    }
    return writeBcd(std::string(TrimBlanks(*text)), buffer, pos, count);
}

bool TDataConv::BcdToBytesAlt(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const {
    return BcdToBytes(value, buffer, pos, count);
}

// Blanks are passed to writeBcd as they are.
bool TDataConv::BcdToBytesUntrimmed(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const {
    const auto text = asText(value);
    if (!text || !fits(buffer.size(), pos, count)) {
        return false;
    }
    return writeBcd(*text, buffer, pos, count);
}

// The year keeps all its digits. Example: 2024-03-05 gives "20240305", which packs into 4 bytes as
// 20 24 03 05; with count 3 the leading "20" is dropped, leaving 24 03 05.
bool TDataConv::DateToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const {
    const auto when = asDateTime(value);
    if (!when) {
        return false;
    }
    const std::string text = std::to_string(when->year) + twoDigits(when->month) + twoDigits(when->day);
    return BcdToBytes(text, buffer, pos, count);
}

// The year is cut to two digits: 2024-03-15 10:30:00 gives "240315103000".
bool TDataConv::DateTimeToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const {
    const auto when = asDateTime(value);
    if (!when) {
        return false;
    }
    const std::string text = twoDigits(when->year) + twoDigits(when->month) + twoDigits(when->day) +
                             twoDigits(when->hour) + twoDigits(when->minute) + twoDigits(when->second);
    return BcdToBytes(text, buffer, pos, count);
}

// Example: 2.5 with decimals 0 rounds to 2, and 3.5 rounds to 4. The range test also fails for
// NaN, since every comparison with it is false.
bool TDataConv::NumberToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count, int decimals) const {
    const auto number = asNumber(value);
    if (!number || count <= 0 || !fits(buffer.size(), pos, count)) {
        return false;
    }
    // nearbyint under the default rounding mode sends halves to the even neighbour.
    const double scaled = std::nearbyint(*number * powerOfTen(decimals));
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (!(scaled >= -kLimit && scaled < kLimit)) {
        return false;
    }
    const auto integer = static_cast<std::int64_t>(scaled);
    // Example: count 2 accepts -32768 to 65535.
    if (count < 8) {
        // Signed values down to -2^(8c-1) and unsigned ones up to 2^(8c)-1 fit
        // a field of c bytes; a larger value would lose its high bytes.
        const std::int64_t lowest = -(std::int64_t{1} << (count * 8 - 1));
        const std::int64_t highest = (std::int64_t{1} << (count * 8)) - 1;
        if (integer < lowest || integer > highest) {
            return false;
        }
    }
    const auto bits = static_cast<std::uint64_t>(integer);
    // Stored big-endian: -200 with count 2 writes FF then 38. Bytes past the eighth from the right
    // are sign fill.
    for (int i = 0; i < count; ++i) {
        std::uint8_t byte = 0;
        if (i < 8) {
            byte = static_cast<std::uint8_t>(bits >> (8 * i));
        } else {
            byte = integer < 0 ? 0xFF : 0x00;
        }
        buffer[pos + static_cast<std::size_t>(count - 1 - i)] = byte;
    }
    return true;
}

// Example: count 5 with "AB" writes 'A', 'B' and 0 and leaves the last two bytes untouched.
// "ABCDEFG" with count 5 writes "ABCDE".
bool TDataConv::TextToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const {
    const auto text = asText(value);
    if (!text || !fits(buffer.size(), pos, count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // The first n + 1 characters of the zero-terminated text: a short text gets
    // one terminating zero byte, a long one fills the field without it.
    const std::size_t n = std::min(text->size(), static_cast<std::size_t>(count - 1));
    for (std::size_t i = 0; i <= n; ++i) {
        buffer[pos + i] = i < text->size() ? static_cast<std::uint8_t>((*text)[i]) : 0;
    }
    return true;
}

// The value is multiplied by 10^decimals, matching the division in BytesToFloat. A count above 8
// is accepted, but only the first 8 bytes are written, big-endian.
bool TDataConv::FloatToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count, int decimals) const {
    const auto number = asNumber(value);
    if (!number || count < 8 || !fits(buffer.size(), pos, count)) {
        return false;
    }
    const auto bits = std::bit_cast<std::uint64_t>(*number * powerOfTen(decimals));
    for (std::size_t i = 0; i < 8; ++i) {
        buffer[pos + 7 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return true;
}

}  // namespace seal
