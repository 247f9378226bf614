#pragma once

// The fourteen values of a financial report printed on the ESD (command 29),
// and their 92 bytes on the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace seal {

struct TFinRptRec {
    static constexpr std::size_t kDataSize = 92;

    std::string FromDateTime;  // value 1: digits ("yymmddhhnnss"), BCD 6 bytes
    std::string ToDateTime;    // value 2: as value 1
    std::string FromZNo;       // value 3: an integer as text, 2-byte number
    std::string ToZNo;         // value 4: as value 3
    std::int32_t DocCount = 0;  // value 5: 4-byte number
    std::array<double, 5> Amounts{};  // values 6-10: net of VAT categories A, B, C, D and E
    std::array<double, 4> Vats{};     // values 11-14: VAT of categories A, B, C, D

    // The 92 data bytes. A value that cannot be converted leaves its bytes
    // zero (a BCD value may be written in part) and the rest is still built;
    // an empty text counts as 0.
    std::array<std::uint8_t, kDataSize> BuildData() const;
};

}  // namespace seal
