#include "devicelink/finrptrec.h"

#include "common/dataconv.h"

namespace seal {
namespace {

// Financial report data:
//
//   offset  size   value
//   0       6      1   FromDateTime   BCD
//   6       6      2   ToDateTime     BCD
//   12      2      3   FromZNo        number
//   14      2      4   ToZNo          number
//   16      4      5   DocCount       number
//   20      5 x 8  6-10 Amounts       number, 2 decimals (two's complement when negative)
//   60      4 x 8  11-14 Vats         number, 2 decimals
constexpr int kBcdWidth = 6;
constexpr int kZNoWidth = 2;
constexpr int kCountWidth = 4;
constexpr int kAmountWidth = 8;
constexpr int kAmountDecimals = 2;
static_assert(2 * kBcdWidth + 2 * kZNoWidth + kCountWidth + (5 + 4) * kAmountWidth == TFinRptRec::kDataSize);

ConvValue zeroWhenEmpty(const std::string& text) {
    return text.empty() ? ConvValue(std::int64_t{0}) : ConvValue(text);
}

}  // namespace

std::array<std::uint8_t, TFinRptRec::kDataSize> TFinRptRec::BuildData() const {
    std::array<std::uint8_t, kDataSize> data{};
    const TDataConv converter;
    std::size_t pos = 0;
    // Each conversion advances pos even when it fails, so a bad value costs
    // only its own field.
    converter.Encode(ckHex, FromDateTime, 0, kBcdWidth, pos, data);
    converter.Encode(ckHex, ToDateTime, 0, kBcdWidth, pos, data);
    converter.Encode(ckNumber, zeroWhenEmpty(FromZNo), 0, kZNoWidth, pos, data);
    converter.Encode(ckNumber, zeroWhenEmpty(ToZNo), 0, kZNoWidth, pos, data);
    converter.Encode(ckNumber, std::int64_t{DocCount}, 0, kCountWidth, pos, data);
    for (double amount : Amounts) {
        converter.Encode(ckNumber, amount, kAmountDecimals, kAmountWidth, pos, data);
    }
    for (double vat : Vats) {
        converter.Encode(ckNumber, vat, kAmountDecimals, kAmountWidth, pos, data);
    }
    return data;
}

}  // namespace seal
