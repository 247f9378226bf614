/*
 * Checks that each request builder produces a byte-exact frame on a fresh TProtocol, and that
 * frame building and option parsing refuse out-of-range input. Expected frames are written as hex
 * text assembled with the chars and zeros helpers, then turned into bytes by hex. Each FrameCase
 * pairs a name, which also becomes the test name, with a builder lambda and that expected text.
 */
#include "devicelink/esdrequests.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "common/esdinfo.h"

namespace seal {
namespace {

// Hex text ("02 01 0A"; blanks are ignored) to bytes.
Frame hex(const std::string& text) {
    // Blanks are dropped first, then the digits are read two at a time in base 16. A final odd
    // digit is ignored, and stoi throws on a pair that is not hexadecimal.
    Frame bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Characters written out as hex, for the readable parts of the expected frames.
std::string chars(const std::string& text) {
    // Each character becomes two upper-case hex digits and a blank, which is the form hex reads
    // back.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
        out += ' ';
    }
    return out;
}

std::string zeros(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "00 ";
    }
    return out;
}

// Only the year, month and day are set; every other field keeps its default.
EsdDateTime day(int y, int m, int d) { return {.year = y, .month = m, .day = d}; }

const std::string kSerial = "ER012345678";

struct FrameCase {
    const char* name;
    std::function<Frame(TProtocol&)> build;
    std::string expected;
};

class RequestFrames : public ::testing::TestWithParam<FrameCase> {};

// Every expected frame starts with 02 01, then a four-byte big-endian length and a four-byte
// command code. The length counts the code plus the data; for example, Status is 4 + 11 serial
// characters = 0x0F.
TEST_P(RequestFrames, AreByteExact) {
    TProtocol protocol;
    EXPECT_EQ(GetParam().build(protocol), hex(GetParam().expected));
}

// The expected frame shows the amounts in hundredths as eight-byte big-endian values: 10.0 is 03
// E8 (1000), -1.5 is the two's complement of 150, and 2.25 is E1. Date digits are packed two per
// byte ("24" becomes 0x24), the empty ToZNo becomes 00 00, and DocCount 12 becomes four bytes.
TFinRptRec financialRecord() {
    TFinRptRec record;
    record.FromDateTime = "240309080000";
    record.ToDateTime = "240309235959";
    record.FromZNo = "3";
    record.ToZNo = "";
    record.DocCount = 12;
    record.Amounts = {10.0, -1.5, 0, 0, 2.25};
    record.Vats = {2.4, 0, 0, 0.01};
    return record;
}

std::array<std::uint8_t, 198> headerData() {
    TEsdInformation info;
    info.head[0] = "SHOP";
    info.size[0] = 1;
    info.head[1] = std::string(40, 'X');  // cut to 32
    info.alignment[1] = 2;
    std::array<std::uint8_t, 198> data{};
    int count = 0;
    info.BuildHeaderData(data, count, false);
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    AllCommands, RequestFrames,
    ::testing::Values(
        FrameCase{"SignStart",
                  [](TProtocol& p) {
                      // The id 0x1234 travels as four big-endian bytes. The data is 4 + 11 + 1 + 3
                      // = 19 bytes, so the length is 23 (0x17). The expectations show mode false
                      // written as '1' and, in the next case, true as '0'; a short serial is
                      // padded with zeros to 11 bytes.
                      const std::string e = "A;B";
                      return requests::SignStart(p, 0x1234, kSerial, false, {reinterpret_cast<const std::uint8_t*>(e.data()), e.size()});
                  },
                  "02 01 00 00 00 17 00 00 00 01  00 00 12 34 " + chars(kSerial) + "31 " + chars("A;B")},
        FrameCase{"SignStartModeTrueShortSerial",
                  [](TProtocol& p) { return requests::SignStart(p, 7, "ER1", true, {}); },
                  "02 01 00 00 00 14 00 00 00 01  00 00 00 07 " + chars("ER1") + zeros(8) + "30"},
        FrameCase{"SignEndIsTenBytesWithLengthFour", [](TProtocol& p) { return requests::SignEnd(p); },
                  "02 01 00 00 00 04 00 00 00 07"},
        FrameCase{"Status", [](TProtocol& p) { return requests::Status(p, kSerial); },
                  "02 01 00 00 00 0F 00 00 00 04 " + chars(kSerial)},
        FrameCase{"ZReportQuery", [](TProtocol& p) { return requests::ZReport(p, false, kSerial); },
                  "02 01 00 00 00 10 00 00 00 05 30 " + chars(kSerial)},
        FrameCase{"ZReportIssue", [](TProtocol& p) { return requests::ZReport(p, true, kSerial); },
                  "02 01 00 00 00 10 00 00 00 05 31 " + chars(kSerial)},
        FrameCase{"LostZReportPadsTheNumber", [](TProtocol& p) { return requests::LostZReport(p, "7"); },
                  "02 01 00 00 00 09 00 00 00 06 32 " + chars("0007")},
        FrameCase{"PrintFiscalByDate",
                  [](TProtocol& p) { return requests::PrintFiscalByDate(p, day(2024, 3, 9), day(2024, 12, 31)); },
                  "02 01 00 00 00 12 00 00 00 06 " + chars("11090324311224")},
        FrameCase{"PrintFiscalByZNo", [](TProtocol& p) { return requests::PrintFiscalByZNo(p, "1", "12"); },
                  "02 01 00 00 00 0E 00 00 00 06 " + chars("1000010012")},
        FrameCase{"ReadFiscalByDate",
                  [](TProtocol& p) { return requests::ReadFiscalByDate(p, day(2023, 1, 2), day(2023, 2, 3)); },
                  "02 01 00 00 00 12 00 00 00 06 " + chars("01020123030223")},
        FrameCase{"ReadFiscalByZNo", [](TProtocol& p) { return requests::ReadFiscalByZNo(p, 1, 9999); },
                  "02 01 00 00 00 0E 00 00 00 06 " + chars("0000019999")},
        FrameCase{"Info", [](TProtocol& p) { return requests::Info(p); }, "02 01 00 00 00 04 00 00 00 0A"},
        FrameCase{"WriteHeaderIs198Bytes",
                  [](TProtocol& p) { return requests::WriteHeader(p, headerData()); },
                  "02 01 00 00 00 CA 00 00 00 0B  01 " + chars("SHOP") + zeros(28) + "20 " +
                      chars(std::string(32, 'X')) + zeros(4 * 33)},
        FrameCase{"XReportAllIsFFFF", [](TProtocol& p) { return requests::XReport(p, 1, 9999); },
                  "02 01 00 00 00 0C 00 00 00 15 " + chars("0001FFFF")},
        FrameCase{"XReportBeyondAll", [](TProtocol& p) { return requests::XReport(p, 3, 12000); },
                  "02 01 00 00 00 0C 00 00 00 15 " + chars("0003FFFF")},
        FrameCase{"XReportRange", [](TProtocol& p) { return requests::XReport(p, 1, 25); },
                  "02 01 00 00 00 0C 00 00 00 15 " + chars("00010025")},
        FrameCase{"Options", [](TProtocol& p) { return requests::Options(p, "0A"); },
                  "02 01 00 00 00 05 00 00 00 16 0A"},
        FrameCase{"OptionsTakeTwoCharacters", [](TProtocol& p) { return requests::Options(p, "02ZZ"); },
                  "02 01 00 00 00 05 00 00 00 16 02"},
        FrameCase{"LostBFile", [](TProtocol& p) { return requests::LostBFile(p, 258); },
                  "02 01 00 00 00 06 00 00 00 17 01 02"},
        FrameCase{"SignatureLines", [](TProtocol& p) { return requests::SignatureLines(p, 5, 8); },
                  "02 01 00 00 00 0C 00 00 00 18 " + chars("00050008")},
        FrameCase{"GetDateTime", [](TProtocol& p) { return requests::GetDateTime(p); },
                  "02 01 00 00 00 05 00 00 00 19 30"},
        FrameCase{"SetDateTime", [](TProtocol& p) { return requests::SetDateTime(p, "302112150324"); },
                  "02 01 00 00 00 11 00 00 00 19 31 " + chars("302112150324")},
        FrameCase{"Refeed", [](TProtocol& p) { return requests::Refeed(p); }, "02 01 00 00 00 04 00 00 00 1A"},
        FrameCase{"ReprintByDateWithDateZero",
                  [](TProtocol& p) { return requests::ReprintZByDate(p, day(2024, 3, 9), EsdDateTime{}); },
                  "02 01 00 00 00 11 00 00 00 1B 31 " + chars("090324301299")},
        FrameCase{"ReprintByZNo", [](TProtocol& p) { return requests::ReprintZByZNo(p, 3, 7); },
                  "02 01 00 00 00 0D 00 00 00 1B 30 " + chars("00030007")},
        FrameCase{"ReportLinesContinued", [](TProtocol& p) { return requests::ReportLines(p, true, 1, 6); },
                  "02 01 00 00 00 0D 00 00 00 1C " + chars("100010006")},
        FrameCase{"FinancialReportWithNegativeAmount",
                  [](TProtocol& p) { return requests::FinancialReport(p, financialRecord()); },
                  "02 01 00 00 00 60 00 00 00 1D "
                  "24 03 09 08 00 00  24 03 09 23 59 59  00 03  00 00  00 00 00 0C "
                  "00 00 00 00 00 00 03 E8  FF FF FF FF FF FF FF 6A  00 00 00 00 00 00 00 00 "
                  "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 E1 "
                  "00 00 00 00 00 00 00 F0  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00 "
                  "00 00 00 00 00 00 00 01"},
        FrameCase{"FinancialReportBadValuesStayZero",
                  [](TProtocol& p) {
                      // "X1234" keeps only the digits to the right of the bad character, which
                      // gives 12 34 at the end of its six bytes. The empty date and the unparsable
                      // "abc" stay zero, and "7" becomes 00 07. The 96-byte length is 4 for the
                      // code plus 6 + 6 + 2 + 2 + 4 + 5 × 8 + 4 × 8.
                      TFinRptRec record;
                      record.FromDateTime = "X1234";  // written from the right until the bad digit
                      record.ToDateTime = "";
                      record.FromZNo = "abc";
                      record.ToZNo = "7";
                      return requests::FinancialReport(p, record);
                  },
                  "02 01 00 00 00 60 00 00 00 1D 00 00 00 00 12 34 " + zeros(6) + "00 00 00 07 " + zeros(76)},
        FrameCase{"Warn48hOn", [](TProtocol& p) { return requests::Warn48h(p, 1); },
                  "02 01 00 00 00 05 00 00 00 1F 31"},
        FrameCase{"Warn48hAnyOtherValueIsOff", [](TProtocol& p) { return requests::Warn48h(p, 2); },
                  "02 01 00 00 00 05 00 00 00 1F 30"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The largest data that fits gives a frame 10 bytes longer, and one byte more throws length_error.
// The buffer overload returns false instead. With 3 bytes of data it needs 13, one more than the
// 12-byte buffer, and it leaves that buffer untouched.
TEST(RequestLimits, DataBeyondTheLengthFieldIsRefused) {
    TProtocol protocol;
    const Frame largest(kMaxFrameData, 0x41);
    EXPECT_EQ(protocol.BuildFrame(largest).size(), kMaxFrameData + 10);
    const Frame tooLarge(kMaxFrameData + 1, 0x41);
    EXPECT_THROW(protocol.BuildFrame(tooLarge), std::length_error);
    Frame frame(tooLarge.size() + 10, 0);
    EXPECT_FALSE(protocol.BuildFrame(tooLarge, frame, tooLarge.size()));
    Frame shortFrame(12, 0);
    EXPECT_FALSE(protocol.BuildFrame(largest, shortFrame, 3));
    EXPECT_EQ(shortFrame, Frame(12, 0));
}

// An empty text, or a non-hex character in either of the first two places, throws
// invalid_argument. A single digit is accepted: "F" becomes the last byte 0x0F.
TEST(RequestLimits, OptionsThatAreNotHexadecimalAreRefused) {
    TProtocol protocol;
    EXPECT_THROW(requests::Options(protocol, ""), std::invalid_argument);
    EXPECT_THROW(requests::Options(protocol, "G1"), std::invalid_argument);
    EXPECT_THROW(requests::Options(protocol, "1G"), std::invalid_argument);
    EXPECT_EQ(requests::Options(protocol, "F").back(), 0x0F);
}

}  // namespace
}  // namespace seal
