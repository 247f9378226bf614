/*
 * Checks TDataConv's field codec: Decode reads a field of `count` bytes of a given kind from a
 * byte buffer at `pos` into a ConvValue, Encode writes a ConvValue into such a field, and both
 * move `pos` on by `count`. Parameterized suites walk each kind case by case, with guard bytes
 * around the field. Separate tests cover fields past the buffer end, an encode-then-decode round
 * trip for amounts, and the static StripBcdText. Values are compared through describe(), so the
 * variant alternative matters as well as the value.
 */
#include "common/dataconv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace seal {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Time fields default to zero, so date cases leave them at zero, while time cases pass year, month
// and day as zero.
EsdDateTime dateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return {.year = y, .month = mo, .day = d, .hour = h, .minute = mi, .second = s};
}

// The alternative's name goes into the text along with the value, so an integer 270 and a float
// 270 differ; std::to_string prints doubles with six decimals, so floats are compared only to
// about 1e-6.
std::string describe(const ConvValue& value) {
    struct Visitor {
        std::string operator()(const std::string& text) const { return "text '" + text + "'"; }
        std::string operator()(std::int64_t integer) const { return "integer " + std::to_string(integer); }
        std::string operator()(double number) const { return "float " + std::to_string(number); }
        std::string operator()(const EsdDateTime& when) const {
            return "date-time " + std::to_string(when.year) + "-" + std::to_string(when.month) + "-" +
                   std::to_string(when.day) + " " + std::to_string(when.hour) + ":" + std::to_string(when.minute) +
                   ":" + std::to_string(when.second);
        }
    };
    return std::visit(Visitor{}, value);
}

// count is both the field width in bytes and how far pos must move; decimals shifts the decimal
// point of the numeric kinds.
struct DecodeCase {
    const char* name;
    int kind;
    Bytes bytes;
    int decimals;
    int count;
    ConvValue expected;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ReadsTheFieldAndAdvances) {
    const auto& c = GetParam();
    // The field sits behind one leading byte so that offsets are exercised too.
    Bytes buffer{0x99};
    buffer.insert(buffer.end(), c.bytes.begin(), c.bytes.end());
    TDataConv conv;
    // Preset to integer 42, which no case expects, so a Decode that left value unassigned would
    // print as "integer 42" and fail.
    ConvValue value = std::int64_t{42};
    std::size_t pos = 1;
    conv.Decode(c.kind, buffer, value, c.decimals, c.count, pos);
    EXPECT_EQ(describe(value), describe(c.expected));
    // pos moves by count in every case, including the invalid dates and the unknown kind.
    EXPECT_EQ(pos, 1u + static_cast<std::size_t>(c.count));
}

// Worked numbers: 0x01 0x0E is 270 big-endian, and with 2 decimals 2.70; 0xFFFFFFFFFFFFFF6A is
// -150 in two's complement, so -1.5; 0x80 0x00 is -32768, so numbers are signed. Float 0x4062C0…
// is the IEEE double 150, divided by 100 for 2 decimals. BCD date bytes 0x24 0x01 0x15 read as
// 2024-01-15; an impossible date or time, or a non-decimal nibble such as 0xA, yields an all-zero
// EsdDateTime. Text maps bytes 0 and 1 to spaces and reads past the buffer as zeros.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DecodeTest,
    ::testing::Values(
        DecodeCase{"HexUpperCase", ckHex, {0x12, 0xAB}, 0, 2, std::string("12AB")},
        DecodeCase{"BcdTextWithFDigits", ckBcdText, {0x00, 0x00, 0xF1, 0x23}, 0, 4, std::string("0123")},
        DecodeCase{"BcdTextLeadingZeroByte", ckBcdText, {0x00, 0x12}, 0, 2, std::string("12")},
        DecodeCase{"BcdTextAllZero", ckBcdText, {0x00, 0x00, 0x00, 0x00}, 0, 4, std::string("")},
        DecodeCase{"BcdAltSameAsBcdText", ckBcdAlt, {0x00, 0x00, 0xF1, 0x23}, 0, 4, std::string("0123")},
        DecodeCase{"NumberPositive", ckNumber, {0x01, 0x0E}, 0, 2, 270.0},
        DecodeCase{"NumberMostNegative", ckNumber, {0x80, 0x00}, 0, 2, -32768.0},
        DecodeCase{"NumberMinusTwo", ckNumber, {0xFF, 0xFE}, 0, 2, -2.0},
        DecodeCase{"NumberWithDecimals", ckNumber, {0x01, 0x0E}, 2, 2, 2.7},
        DecodeCase{"NumberEightBytesNegative", ckNumber, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x6A}, 2, 8, -1.5},
        DecodeCase{"NumberWiderThanEightBytes", ckNumber, {0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 9, 0.0},
        DecodeCase{"TextZeroAndOneAreSpaces", ckText, {0x41, 0x00, 0x01, 0x42}, 0, 4, std::string("A  B")},
        DecodeCase{"TextPastTheBufferReadsZeroFill", ckText, {0x41, 0x42}, 0, 4, std::string("AB  ")},
        DecodeCase{"DateTime", ckDateTime, {0x24, 0x01, 0x15, 0x10, 0x30, 0x45}, 0, 6, dateTime(2024, 1, 15, 10, 30, 45)},
        DecodeCase{"DateTimeMonthZero", ckDateTime, {0x24, 0x00, 0x00, 0x10, 0x00, 0x00}, 0, 6, EsdDateTime{}},
        DecodeCase{"DateTimeNoSuchDay", ckDateTime, {0x24, 0x02, 0x30, 0x00, 0x00, 0x00}, 0, 6, EsdDateTime{}},
        DecodeCase{"DateTimeHour25", ckDateTime, {0x24, 0x01, 0x15, 0x25, 0x00, 0x00}, 0, 6, EsdDateTime{}},
        DecodeCase{"DateTimeNotDecimal", ckDateTime, {0x2A, 0x01, 0x15, 0x10, 0x00, 0x00}, 0, 6, EsdDateTime{}},
        DecodeCase{"Date", ckDate, {0x24, 0x02, 0x29}, 0, 3, dateTime(2024, 2, 29)},
        DecodeCase{"DateMonth13", ckDate, {0x24, 0x13, 0x01}, 0, 3, EsdDateTime{}},
        DecodeCase{"DateNoLeapDay", ckDate, {0x23, 0x02, 0x29}, 0, 3, EsdDateTime{}},
        DecodeCase{"TimeWithSeconds", ckTime, {0x23, 0x59, 0x58}, 0, 3, dateTime(0, 0, 0, 23, 59, 58)},
        DecodeCase{"TimeWithoutSeconds", ckTime, {0x12, 0x30}, 0, 2, dateTime(0, 0, 0, 12, 30, 0)},
        DecodeCase{"TimeHour24", ckTime, {0x24, 0x00, 0x00}, 0, 3, EsdDateTime{}},
        DecodeCase{"Float", ckFloat, {0x40, 0x62, 0xC0, 0, 0, 0, 0, 0}, 2, 8, 1.5},
        DecodeCase{"FloatNotANumber", ckFloat, {0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, 0, 8, 0.0},
        DecodeCase{"UnknownKindGivesEmptyText", 9, {0x41, 0x42}, 0, 2, std::string("")},
        DecodeCase{"TextOfZeroCount", ckText, {}, 0, 0, std::string("")}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// before and after hold only the field bytes; the test adds the guard bytes around them. ok is
// Encode's expected return.
struct EncodeCase {
    const char* name;
    int kind;
    ConvValue value;
    int decimals;
    int count;
    Bytes before;
    Bytes after;
    bool ok;
};

// Text shorter than the field gets one zero byte and leaves the rest alone: "AB" in four bytes
// writes 41 42 00 and keeps the fourth byte. ckBcdText does not trim blanks, so " 12" writes 0x12
// into the right byte, stops at the blank and returns false with the left byte untouched.
class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, WritesTheFieldAndAdvances) {
    const auto& c = GetParam();
    // One guard byte on each side shows that nothing outside the field changes.
    Bytes buffer{0x5A};
    buffer.insert(buffer.end(), c.before.begin(), c.before.end());
    buffer.push_back(0x5A);
    TDataConv conv;
    std::size_t pos = 1;
    const bool ok = conv.Encode(c.kind, c.value, c.decimals, c.count, pos, buffer);
    EXPECT_EQ(ok, c.ok);
    // pos advances by count whether Encode succeeds or not.
    EXPECT_EQ(pos, 1u + static_cast<std::size_t>(c.count));
    Bytes expected{0x5A};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    expected.push_back(0x5A);
    EXPECT_EQ(buffer, expected);
}

// Worked numbers: -1.5 with 2 decimals is -150, written as eight bytes ending 0x6A; "12.5" with 1
// decimal is 125, 0x7D. Ties round half to even: 2.5 gives 2, 3.5 gives 4. 65535 fills two bytes
// though decoding them reads -1, while 70000 does not fit and leaves the field as it was. BCD
// digits are right-aligned, extra digits drop from the left, and leading zeros become F: "0012"
// gives 0xFF 0x12. A date writes century first: 2024-01-15 gives 20 24 01 15, the zero date
// 1899-12-30.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EncodeTest,
    ::testing::Values(
        EncodeCase{"NumberNegativeEightBytes", ckNumber, -1.5, 2, 8, Bytes(8, 0),
                   {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x6A}, true},
        EncodeCase{"NumberTwoBytes", ckNumber, 270.0, 0, 2, {0, 0}, {0x01, 0x0E}, true},
        EncodeCase{"NumberFromText", ckNumber, std::string("12.5"), 1, 2, {0, 0}, {0x00, 0x7D}, true},
        EncodeCase{"NumberFromInteger", ckNumber, std::int64_t{7}, 0, 4, {9, 9, 9, 9}, {0, 0, 0, 7}, true},
        EncodeCase{"NumberHalfToEvenDown", ckNumber, 2.5, 0, 1, {0}, {0x02}, true},
        EncodeCase{"NumberHalfToEvenUp", ckNumber, 3.5, 0, 1, {0}, {0x04}, true},
        EncodeCase{"NumberNegativeTwoBytes", ckNumber, -2.0, 0, 2, {0, 0}, {0xFF, 0xFE}, true},
        EncodeCase{"NumberUnsignedFullWidth", ckNumber, 65535.0, 0, 2, {0, 0}, {0xFF, 0xFF}, true},
        EncodeCase{"NumberTooWideLeavesField", ckNumber, 70000.0, 0, 2, {0xAA, 0xAA}, {0xAA, 0xAA}, false},
        EncodeCase{"NumberNotANumberLeavesField", ckNumber, std::string("12a"), 0, 2, {0xAA, 0xAA}, {0xAA, 0xAA}, false},
        EncodeCase{"TextShortGetsOneZero", ckText, std::string("AB"), 0, 4, {0xEE, 0xEE, 0xEE, 0xEE},
                   {0x41, 0x42, 0x00, 0xEE}, true},
        EncodeCase{"TextLongIsCut", ckText, std::string("ABCDEF"), 0, 4, {0, 0, 0, 0}, {0x41, 0x42, 0x43, 0x44}, true},
        EncodeCase{"TextExactWidthHasNoZero", ckText, std::string("ABCD"), 0, 4, {0xEE, 0xEE, 0xEE, 0xEE},
                   {0x41, 0x42, 0x43, 0x44}, true},
        EncodeCase{"BcdRightAligned", ckHex, std::string("123"), 0, 6, Bytes(6, 0), {0, 0, 0, 0, 0x01, 0x23}, true},
        EncodeCase{"BcdOddLength", ckHex, std::string("105"), 0, 2, {0, 0}, {0x01, 0x05}, true},
        EncodeCase{"BcdLeadingZerosBecomeF", ckHex, std::string("0012"), 0, 2, {0, 0}, {0xFF, 0x12}, true},
        EncodeCase{"BcdSingleZero", ckHex, std::string("0"), 0, 1, {0xAA}, {0x0F}, true},
        EncodeCase{"BcdDoubleZero", ckHex, std::string("00"), 0, 1, {0xAA}, {0xFF}, true},
        EncodeCase{"BcdBlanksTrimmed", ckHex, std::string(" 12 "), 0, 1, {0}, {0x12}, true},
        EncodeCase{"BcdExtraDigitsDroppedFromLeft", ckHex, std::string("12345"), 0, 2, {0, 0}, {0x23, 0x45}, true},
        EncodeCase{"BcdFromInteger", ckHex, std::int64_t{105}, 0, 2, {0, 0}, {0x01, 0x05}, true},
        EncodeCase{"BcdNotHexLeavesField", ckHex, std::string("1X"), 0, 1, {0xAA}, {0xAA}, false},
        EncodeCase{"BcdUntrimmedStopsAtBlankKeepingRightBytes", ckBcdText, std::string(" 12"), 0, 2, {0xAA, 0xAA},
                   {0xAA, 0x12}, false},
        EncodeCase{"BcdAltSameAsHex", ckBcdAlt, std::string("0012"), 0, 2, {0, 0}, {0xFF, 0x12}, true},
        EncodeCase{"DateTimeEarlyYearGetsF", ckDateTime, dateTime(2005, 3, 7, 8, 9, 10), 0, 6, Bytes(6, 0),
                   {0xF5, 0x03, 0x07, 0x08, 0x09, 0x10}, true},
        EncodeCase{"Date", ckDate, dateTime(2024, 1, 15), 0, 4, Bytes(4, 0), {0x20, 0x24, 0x01, 0x15}, true},
        EncodeCase{"DateZeroIsTheZeroDay", ckDate, EsdDateTime{}, 0, 4, Bytes(4, 0), {0x18, 0x99, 0x12, 0x30}, true},
        EncodeCase{"DateFromTextFails", ckDate, std::string("20240115"), 0, 4, Bytes(4, 0), Bytes(4, 0), false},
        EncodeCase{"Float", ckFloat, 1.5, 2, 8, Bytes(8, 0), {0x40, 0x62, 0xC0, 0, 0, 0, 0, 0}, true},
        EncodeCase{"FloatFromText", ckFloat, std::string("1.5"), 0, 8, Bytes(8, 0), {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, true},
        EncodeCase{"TimeCannotBeWritten", ckTime, dateTime(0, 0, 0, 1, 2, 3), 0, 3, {0xAA, 0xAA, 0xAA},
                   {0xAA, 0xAA, 0xAA}, false},
        EncodeCase{"UnknownKind", 12, std::string("1"), 0, 1, {0xAA}, {0xAA}, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The four-byte field at pos 1 needs bytes 1 to 4 of a two-byte buffer, so nothing is written and
// Encode returns false, yet pos still moves to 1 + 4 = 5.
TEST(DataConvBounds, FieldPastTheBufferWritesNothingButStillAdvances) {
    TDataConv conv;
    Bytes buffer{0xAA, 0xAA};
    std::size_t pos = 1;
    EXPECT_FALSE(conv.Encode(ckText, std::string("XYZ"), 0, 4, pos, buffer));
    EXPECT_EQ(pos, 5u);
    EXPECT_EQ(buffer, (Bytes{0xAA, 0xAA}));
}

// Ten kinds, 0 to 9, each decoded with count 8 from an empty buffer at pos 1000, must all return
// and leave pos at 1000 + 10 × 8 = 1080.
TEST(DataConvBounds, ReadingPastTheEndOfAnEmptyBufferIsSafe) {
    TDataConv conv;
    ConvValue value;
    std::size_t pos = 1000;
    for (int kind = 0; kind <= 9; ++kind) {
        conv.Decode(kind, {}, value, 0, 8, pos);
    }
    EXPECT_EQ(pos, 1080u);
}

// 21474836.47 is 2147483647 cents, the largest cent amount that fits 32 bits. EXPECT_DOUBLE_EQ
// allows a few units in the last place because dividing cents by 100 is not exact in binary.
TEST(DataConvRoundTrip, NumbersSurviveEncodeThenDecode) {
    TDataConv conv;
    for (double amount : {0.0, 0.01, -0.01, 1234567.89, -1234567.89, 21474836.47}) {
        Bytes buffer(8, 0);
        std::size_t pos = 0;
        ASSERT_TRUE(conv.Encode(ckNumber, amount, 2, 8, pos, buffer)) << amount;
        ConvValue value;
        pos = 0;
        conv.Decode(ckNumber, buffer, value, 2, 8, pos);
        // std::get throws if Decode produced another alternative, so a wrong type also fails.
        EXPECT_DOUBLE_EQ(std::get<double>(value), amount);
    }
}

struct StripCase {
    const char* text;
    const char* expected;
};

class StripBcdTextTest : public ::testing::TestWithParam<StripCase> {};

// Leading '0' characters go first, then only the leading run of F becomes 0: "0000F123" gives
// "F123" then "0123", "F0F1" gives "00F1" with its later F kept, and "1F00" has neither and stays.
TEST_P(StripBcdTextTest, DropsZerosThenTurnsLeadingFIntoZero) {
    EXPECT_EQ(TDataConv::StripBcdText(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, StripBcdTextTest,
                         ::testing::Values(StripCase{"0000F123", "0123"}, StripCase{"0012", "12"},
                                           StripCase{"0000", ""}, StripCase{"", ""}, StripCase{"FF12", "0012"},
                                           StripCase{"F0F1", "00F1"}, StripCase{"1F00", "1F00"}));

}  // namespace
}  // namespace seal
