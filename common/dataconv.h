#pragma once

// Conversions between the byte fields of the ESD's frames and the library's
// values, each at a running position that the conversion advances by the
// field's width whether or not it succeeded, so the fields after a bad one
// stay at their offsets.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/datetime.h"

namespace seal {

// A calendar value read from or written to a frame. The all-zero value is
// "date-time 0": what an invalid or absent BCD date or time reads as. On the
// station's texts it stands for 1899-12-30 00:00:00 (ZeroDateAsCalendar).
using EsdDateTime = LocalDateTime;

bool IsZeroDateTime(const EsdDateTime& value);
// The calendar day that date-time 0 prints as, so that texts written for it
// ("18991230", "301299") read back as date-time 0 at the other end.
EsdDateTime ZeroDateAsCalendar();

// What a conversion yields or takes: text, integer, floating-point or date-time.
using ConvValue = std::variant<std::string, std::int64_t, double, EsdDateTime>;

// Conversion kinds. The numbers are the ones the frame layouts are described
// with; Decode and Encode take any int and treat unknown ones as no-ops.
enum TConvKind : int {
    ckHex = 0,          // read: hexadecimal text; write: packed BCD from trimmed text
    ckBcdText = 1,      // read: BCD digits as text; write: BCD from untrimmed text
    ckNumber = 2,       // big-endian two's complement integer with decimals
    ckText = 3,         // fixed-width text
    ckDateTime = 4,     // BCD yy mm dd hh nn ss
    ckDate = 5,         // BCD yy mm dd (read) / yyyymmdd (write)
    ckTime = 6,         // BCD hh nn [ss], read only
    ckFloat = 7,        // IEEE 754 double, big-endian
    ckBcdAlt = 8,       // same as ckBcdText on read, same as ckHex on write
};

class TDataConv {
public:
    using ConstBytes = std::span<const std::uint8_t>;
    using Bytes = std::span<std::uint8_t>;

    // Sets value to an empty text, runs the read conversion of kind over
    // count bytes at pos and advances pos by count. Bytes beyond the end of
    // the buffer read as zero, as the zero-filled reply buffer would.
    void Decode(int kind, ConstBytes buffer, ConvValue& value, int decimals, int count, std::size_t& pos) const;

    // Runs the write conversion of kind into buffer[pos .. pos + count - 1]
    // and advances pos by count. False when the conversion failed, the kind
    // cannot be written (6, unknown) or the field does not fit in the buffer
    // (then nothing is written).
    bool Encode(int kind, const ConvValue& value, int decimals, int count, std::size_t& pos, Bytes buffer) const;

    // Leading '0' characters removed, then each leading 'F' turned into '0'.
    static std::string StripBcdText(std::string_view text);

    // The read conversions (the field starts at pos; nothing is advanced).
    std::string BytesToHex(ConstBytes buffer, std::size_t pos, int count) const;
    std::string BytesToBcdNumber(ConstBytes buffer, std::size_t pos, int count) const;
    double BytesToNumber(ConstBytes buffer, std::size_t pos, int count, int decimals) const;
    std::string BytesToText(ConstBytes buffer, std::size_t pos, int count) const;
    EsdDateTime BytesToDateTime(ConstBytes buffer, std::size_t pos, int count) const;
    EsdDateTime BytesToDate(ConstBytes buffer, std::size_t pos, int count) const;
    EsdDateTime BytesToTime(ConstBytes buffer, std::size_t pos, int count) const;
    double BytesToFloat(ConstBytes buffer, std::size_t pos, int count, int decimals) const;
    std::string BytesToBcdText(ConstBytes buffer, std::size_t pos, int count) const;

    // The write conversions into buffer[pos .. pos + count - 1].
    bool BcdToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const;
    bool BcdToBytesAlt(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const;
    bool DateToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const;
    bool DateTimeToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const;
    bool NumberToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count, int decimals) const;
    bool TextToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const;
    bool FloatToBytes(const ConvValue& value, Bytes buffer, std::size_t pos, int count, int decimals) const;
    bool BcdToBytesUntrimmed(const ConvValue& value, Bytes buffer, std::size_t pos, int count) const;
};

}  // namespace seal
