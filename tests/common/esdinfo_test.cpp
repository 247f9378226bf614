/*
 * Checks how TEsdInformation decodes the fixed-offset information reply an ESD sends, and how it
 * saves that record to and loads it from the KX8 section of an INI file. It also covers building
 * header and tail data back into a byte buffer and listing the texts of the status bits that are
 * set. sampleReply lays out a whole reply field by field with put and putLine, and most decode
 * tests change a few of its bytes. The file tests share one temporary INI through the EsdInfoFile
 * fixture, and read it back either through IniFile or byte for byte through rawValue.
 */
#include "common/esdinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/ini.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

using Reply = std::array<std::uint8_t, 1024>;

// Copies the text's bytes only, with no terminator; the zero-initialised reply supplies the ending
// zeros.
void put(Reply& reply, std::size_t offset, std::string_view text) {
    std::memcpy(reply.data() + offset, text.data(), text.size());
}

// A printed line is one attribute byte followed by up to 32 characters, so lines sit 33 bytes
// apart.
void putLine(Reply& reply, std::size_t offset, std::uint8_t attribute, std::string_view text) {
    reply[offset] = attribute;
    put(reply, offset + 1, text);
}

// A reply as an ESD sends it: the fields at their offsets, short texts ended by
// zero bytes, the status text after the last field.
Reply sampleReply(bool withTail) {
    // Value-initialised, so every byte not set below is zero, and a header line shorter than 32
    // characters ends in zeros.
    Reply reply{};
    put(reply, 10, "ER012345678");
    // Clock bytes are read as two decimal digits per byte: 0x24, 0x03, 0x09 give 2024-03-09 and
    // 0x14, 0x05, 0x59 give 14:05:59.
    reply[21] = 0x24;
    reply[22] = 0x03;
    reply[23] = 0x09;
    reply[24] = 0x14;
    reply[25] = 0x05;
    reply[26] = 0x59;
    put(reply, 27, "0012");
    put(reply, 32, "00000345");
    put(reply, 41, "0007");
    const std::array<std::uint8_t, 20> signature = {0x12, 0xAB, 0x0F, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                    0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFE, 0xFF};
    // The 20 signature bytes at 46..65 come back as 40 upper-case hex digits, a zero byte
    // included.
    std::copy(signature.begin(), signature.end(), reply.begin() + 46);
    put(reply, 66, "1.02A");
    // Attribute 0x01 decodes as alignment 0 and size 1, and 0x12 as alignment 1 and size 2: the
    // high nibble is the alignment and the low one the size.
    putLine(reply, 71, 0x01, "SHOP");
    putLine(reply, 71 + 33, 0x12, std::string(32, 'W'));
    // The six header lines take 71..268 (6 × 33 = 198 bytes), so the header-change count starts at
    // 269.
    put(reply, 269, "004");
    std::size_t end = 272;
    if (withTail) {
        // Tail lines follow at 272 in the same 33-byte layout, and six of them end at 470.
        putLine(reply, 272, 0x21, "THANK YOU");
        end = 470;
    }
    // The status text starts three bytes after the last field, and its slash is followed by the
    // hex of Sta1, Sta2 and Sta3 (0A, 81, 10).
    put(reply, end + 3, "0012/0A8110");
    return reply;
}

EsdDateTime date(int y, int m, int d) { return {.year = y, .month = m, .day = d}; }

EsdDateTime time(int h, int m, int s) { return {.hour = h, .minute = m, .second = s}; }

TEST(EsdInfoDecode, ReadsEveryFieldAtItsOffset) {
    const Reply reply = sampleReply(false);
    TEsdInformation info;
    info.DecodeInfoReply(reply, false);
    EXPECT_EQ(info.Manufacturer, "Oxmar");
    EXPECT_EQ(info.Model, "Oxmar ESD");
    EXPECT_EQ(info.SerialNumber, "ER012345678");
    EXPECT_EQ(info.Date, date(2024, 3, 9));
    EXPECT_EQ(info.Time, time(14, 5, 59));
    EXPECT_EQ(info.DailySignatures, "0012");
    EXPECT_EQ(info.TotalSignatures, "00000345");
    EXPECT_EQ(info.TotalZReports, "0007");
    EXPECT_EQ(info.LastSignature, "12AB0F000102030405060708090A0B0C0D0EFEFF");
    EXPECT_EQ(info.Version, "1.02A");
    // Lines are padded with blanks to 32 characters: "SHOP" plus 28 blanks.
    EXPECT_EQ(info.head[0], "SHOP" + std::string(28, ' '));
    EXPECT_EQ(info.alignment[0], 0);
    EXPECT_EQ(info.size[0], 1);
    EXPECT_EQ(info.head[1], std::string(32, 'W'));
    EXPECT_EQ(info.alignment[1], 1);
    EXPECT_EQ(info.size[1], 2);
    // Unused header lines decode as 32 blanks, not as empty strings.
    EXPECT_EQ(info.head[2], std::string(32, ' '));
    EXPECT_EQ(info.HeaderChanges, "004");
    EXPECT_EQ(info.Sta1, 0x0A);
    EXPECT_EQ(info.Sta2, 0x81);
    EXPECT_EQ(info.Sta3, 0x10);
}

TEST(EsdInfoDecode, TailLinesOnlyWhenTheReplyCarriesThem) {
    const Reply reply = sampleReply(true);
    TEsdInformation info;
    info.DecodeInfoReply(reply, true);
    EXPECT_EQ(info.tail[0], "THANK YOU" + std::string(23, ' '));
    EXPECT_EQ(info.tailalignment[0], 2);
    EXPECT_EQ(info.tailsize[0], 1);
    // With tails present the status is looked for after 470 instead of 272, and it is still found.
    EXPECT_EQ(info.Sta2, 0x81);
}

TEST(EsdInfoDecode, StatusBytesKeepTheirValuesWithoutASlash) {
    Reply reply = sampleReply(false);
    // Turns every slash after the last field into '-', so the reply carries no status text.
    std::replace(reply.begin() + 272, reply.end(), std::uint8_t{'/'}, std::uint8_t{'-'});
    TEsdInformation fresh;
    fresh.DecodeInfoReply(reply, false);
    EXPECT_EQ(fresh.Sta1, 0);
    EXPECT_EQ(fresh.Sta2, 0);
    EXPECT_EQ(fresh.Sta3, 0);

    // Without a status text decoding leaves the status bytes as they were, so a value set
    // beforehand survives.
    TEsdInformation known;
    known.Sta1 = 5;
    known.DecodeInfoReply(reply, false);
    EXPECT_EQ(known.Sta1, 5);
}

TEST(EsdInfoDecode, SlashWithoutSixBytesBehindItIsNotAStatus) {
    Reply reply{};
    // The slash sits at 1018 and only five bytes follow it, one short of the six hex digits a
    // status needs.
    put(reply, 1024 - 6, "/0A811");  // only five bytes after the slash
    TEsdInformation info;
    info.DecodeInfoReply(reply, false);
    EXPECT_EQ(info.Sta1, 0);
    EXPECT_EQ(info.Sta2, 0);
}

TEST(EsdInfoDecode, SlashBeforeTheLastFieldIsNotTheStatus) {
    Reply reply = sampleReply(false);
    // Only a slash after the last field counts, so a well-formed status inside a header line is
    // ignored.
    put(reply, 80, "/FFFFFF");  // inside a header line
    std::replace(reply.begin() + 272, reply.end(), std::uint8_t{'/'}, std::uint8_t{'-'});
    TEsdInformation info;
    info.DecodeInfoReply(reply, false);
    EXPECT_EQ(info.Sta1, 0);
}

TEST(EsdInfoDecode, InvalidClockGivesZeroAndShortRepliesAreSafe) {
    Reply reply = sampleReply(false);
    // 0x13 reads as month 13 and 0x25 as hour 25, so each clock part falls back to the zero
    // date-time.
    reply[22] = 0x13;  // month 13
    reply[24] = 0x25;  // hour 25
    TEsdInformation info;
    info.DecodeInfoReply(reply, false);
    EXPECT_TRUE(IsZeroDateTime(info.Date));
    EXPECT_TRUE(IsZeroDateTime(info.Time));

    // Only 21 bytes arrive. Decoding reads past the end as zeros and does not fail, even with
    // tails asked for.
    const std::vector<std::uint8_t> shortReply(reply.begin(), reply.begin() + 21);
    info.DecodeInfoReply(shortReply, true);
    EXPECT_EQ(info.SerialNumber, "ER012345678");  // 10..20 arrived, the rest reads as zero fill
    // The five zero bytes of the version become five blanks.
    EXPECT_EQ(info.Version, "     ");
    EXPECT_EQ(info.tail[5], std::string(32, ' '));
}

class EsdInfoFile : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path file = dir.path() / "info.ini";
    IniFile ini{file};

    // The value of a key exactly as the file holds it (after "=" and any blank
    // the writer puts around it), up to the end of its line.
    std::string rawValue(std::string_view name) const {
        // Reads the whole file as bytes, so it sees the blanks that IniFile would trim.
        const std::string raw = test::TempDir::read(file);
        const auto at = raw.find(std::string(name));
        if (at == std::string::npos) {
            return "<absent>";
        }
        auto value = raw.find('=', at) + 1;
        // Skips one blank after '=' only when a blank also follows the key name, so a value that
        // itself starts with a blank keeps it.
        if (raw[value] == ' ' && raw.compare(at + name.size(), 1, " ") == 0) {
            ++value;  // "key = value" style
        }
        // If the file has no line break after the value, find_first_of gives npos and substr takes
        // the rest of the file.
        return raw.substr(value, raw.find_first_of("\r\n", value) - value);
    }
};

TEST_F(EsdInfoFile, SaveThenLoadKeepsTheRecord) {
    const Reply reply = sampleReply(false);
    TEsdInformation written;
    written.DecodeInfoReply(reply, false);
    // Saving trims DailySignatures, so " 12 " comes back as "12".
    written.DailySignatures = " 12 ";
    ASSERT_TRUE(written.SaveEsdInfoToIni(file, false));

    TEsdInformation read;
    read.LoadFromIni(file);
    EXPECT_EQ(read.Manufacturer, "Oxmar");
    EXPECT_EQ(read.Model, "Oxmar ESD");
    EXPECT_EQ(read.Version, "1.02A");
    EXPECT_EQ(read.SerialNumber, "ER012345678");
    EXPECT_EQ(read.Date, date(2024, 3, 9));
    EXPECT_EQ(read.Time, time(14, 5, 59));
    EXPECT_EQ(read.DailySignatures, "12");
    EXPECT_EQ(read.TotalSignatures, "00000345");
    EXPECT_EQ(read.TotalZReports, "0007");
    EXPECT_EQ(read.HeaderChanges, "004");
    EXPECT_EQ(read.LastSignature, written.LastSignature);
    EXPECT_EQ(read.Sta1, 0x0A);
    EXPECT_EQ(read.Sta2, 0x81);
    EXPECT_EQ(read.Sta3, 0x10);

    // Dates are written as YYYYMMDD, times as HH:MM:SS, and status bytes in decimal (0x81 is 129).
    EXPECT_EQ(ini.readString("KX8", "Date"), "20240309");
    EXPECT_EQ(ini.readString("KX8", "Time"), "14:05:59");
    EXPECT_EQ(ini.readString("KX8", "Sta2"), "129");
    // Keys are numbered from 1, so head[1] is stored as head2, alignment2 and size2.
    EXPECT_EQ(ini.readString("KX8", "alignment2"), "1");
    EXPECT_EQ(ini.readString("KX8", "size2"), "2");
    EXPECT_EQ(ini.readString("KX8", "head2"), std::string(32, 'W'));
}

TEST_F(EsdInfoFile, DailySignaturesIsTrimmedAndTotalSignaturesKeepsItsBlanks) {
    TEsdInformation info;
    info.DailySignatures = " 12 ";
    info.TotalSignatures = "345     ";
    ASSERT_TRUE(info.SaveEsdInfoToIni(file, false));
    EXPECT_EQ(rawValue("DailySignatures"), "12");
    // Trailing blanks of TotalSignatures reach the file unchanged.
    EXPECT_EQ(rawValue("TotalSignatures"), "345     ");
}

TEST_F(EsdInfoFile, TailKeysOnlyWithTails) {
    TEsdInformation info;
    info.tail[0] = "BYE";
    ASSERT_TRUE(info.SaveEsdInfoToIni(file, false));
    // Without tails no tail keys are written, but all six head keys are written even when empty.
    EXPECT_EQ(ini.readString("KX8", "tail1", "absent"), "absent");
    EXPECT_EQ(ini.readString("KX8", "head6", "absent"), "");
    ASSERT_TRUE(info.SaveEsdInfoToIni(file, true));
    EXPECT_EQ(ini.readString("KX8", "tail1"), "BYE");
    // With tails all six tail lines are written, and their unset alignment and size are written as
    // 0.
    EXPECT_EQ(ini.readString("KX8", "tailalignment6"), "0");
    EXPECT_EQ(ini.readString("KX8", "tailsize6"), "0");
}

// The file is made whole and written once, so a reader sees the old file or
// the new one. A value with a line break (it would write further keys) fails
// the save before anything is written, and the file there stays as it was.
TEST_F(EsdInfoFile, SaveIsWholeOrNothing) {
    ASSERT_TRUE(ini.writeString("KX8", "SerialNumber", "BEFORE"));
    const std::string before = test::TempDir::read(file);
    // Each value holds a CR, an LF or both. The first would otherwise add an Sta1 key of its own.
    for (const char* value : {"SHOP\r\nSta1=255", "SHOP\n", "\rSHOP"}) {
        SCOPED_TRACE(testing::PrintToString(value));
        TEsdInformation info;
        info.SerialNumber = "AFTER";
        info.head[2] = value;
        EXPECT_FALSE(info.SaveEsdInfoToIni(file, false));
        // The save fails before writing, so even SerialNumber keeps its old value.
        EXPECT_EQ(test::TempDir::read(file), before);
    }
    TEsdInformation info;
    info.SerialNumber = "AFTER";
    ASSERT_TRUE(info.SaveEsdInfoToIni(file, false));
    EXPECT_EQ(ini.readString("KX8", "SerialNumber"), "AFTER");
}

TEST_F(EsdInfoFile, DateZeroIsWrittenAsItsDayAndReadBackAsZero) {
    TEsdInformation info;
    ASSERT_TRUE(info.SaveEsdInfoToIni(file, false));
    // A zero Date is stored as 18991230, and loading that text gives the zero date again.
    EXPECT_EQ(ini.readString("KX8", "Date"), "18991230");
    TEsdInformation read;
    read.LoadFromIni(file);
    EXPECT_TRUE(IsZeroDateTime(read.Date));
}

TEST_F(EsdInfoFile, MissingKeysTakeTheirDefaults) {
    ASSERT_TRUE(ini.writeString("KX8", "SerialNumber", "ER000000001"));
    test::ManualClock clock;
    // The clock is injected so the defaults for a missing Date and Time can be compared exactly.
    TEsdInformation info(clock);
    info.Sta3 = 9;
    info.LoadFromIni(file);
    const LocalDateTime now = toLocal(clock.wallNow());
    // A missing Date or Time takes the clock's local now.
    EXPECT_EQ(info.Date, date(now.year, now.month, now.day));
    EXPECT_EQ(info.Time, time(now.hour, now.minute, now.second));
    EXPECT_EQ(info.SerialNumber, "ER000000001");
    EXPECT_EQ(info.Manufacturer, "");
    // Missing counters default to "0" and Manufacturer to "". Sta3 is reset to 0 even though its
    // key is absent.
    EXPECT_EQ(info.DailySignatures, "0");
    EXPECT_EQ(info.TotalSignatures, "0");
    EXPECT_EQ(info.TotalZReports, "0");
    EXPECT_EQ(info.HeaderChanges, "0");
    EXPECT_EQ(info.Sta3, 0);
}

struct DateTextCase {
    const char* text;
    EsdDateTime expected;
};

class EsdInfoDateText : public EsdInfoFile, public ::testing::WithParamInterface<DateTextCase> {};

TEST_P(EsdInfoDateText, ParsesOrGivesZero) {
    ASSERT_TRUE(ini.writeString("KX8", "Date", GetParam().text));
    TEsdInformation info;
    info.LoadFromIni(file);
    EXPECT_EQ(info.Date, GetParam().expected);
}

// A valid leap day parses. Day 31 of November, seven digits, letters and empty text each give the
// zero date.
INSTANTIATE_TEST_SUITE_P(Texts, EsdInfoDateText,
                         ::testing::Values(DateTextCase{"20240229", date(2024, 2, 29)},
                                           DateTextCase{"20241131", EsdDateTime{}},
                                           DateTextCase{"2024113", EsdDateTime{}},
                                           DateTextCase{"2024AB01", EsdDateTime{}},
                                           DateTextCase{"", EsdDateTime{}}));

TEST_F(EsdInfoFile, TimeTextThatIsNoTimeGivesZero) {
    for (const char* text : {"25:00:00", "12-30-00", "noon"}) {
        ASSERT_TRUE(ini.writeString("KX8", "Time", text));
        TEsdInformation info;
        info.LoadFromIni(file);
        EXPECT_TRUE(IsZeroDateTime(info.Time)) << text;
    }
    // Hours and minutes alone parse, with seconds 0: "7:05" gives 07:05:00.
    ASSERT_TRUE(ini.writeString("KX8", "Time", "7:05"));
    TEsdInformation info;
    info.LoadFromIni(file);
    EXPECT_EQ(info.Time, time(7, 5, 0));
}

TEST_F(EsdInfoFile, HeaderFileBecomesHeaderData) {
    ASSERT_TRUE(ini.writeString("KX8", "head1", std::string(32, 'A')));
    ASSERT_TRUE(ini.writeString("KX8", "head2", "BC"));
    // head1 gets no alignment or size keys, so its attribute byte is 0x00, while 2 and 1 make 0x21
    // for head2.
    ASSERT_TRUE(ini.writeInt("KX8", "alignment2", 2));
    ASSERT_TRUE(ini.writeInt("KX8", "size2", 1));
    ASSERT_TRUE(ini.writeInt("KX8", "Sta1", 3));
    TEsdInformation info;
    info.LoadHeaderFromIni(file);
    EXPECT_EQ(info.Sta1, 3);

    std::array<std::uint8_t, 200> data{};
    // A guard byte past the 198 bytes of header data must stay untouched.
    data[198] = 0xEE;
    int count = -1;
    // count starts at -1 to show that a successful build overwrites it with the bytes written.
    ASSERT_TRUE(info.BuildHeaderData(data, count, false));
    EXPECT_EQ(count, 198);
    EXPECT_EQ(data[0], 0x00);
    EXPECT_TRUE(std::all_of(data.begin() + 1, data.begin() + 33, [](auto b) { return b == 'A'; }));
    EXPECT_EQ(data[33], 0x21);  // a 32-character line leaves no zero: the next group starts here
    EXPECT_EQ(data[34], 'B');
    EXPECT_EQ(data[35], 'C');
    // "BC" is shorter than 32 characters, so a zero byte ends it.
    EXPECT_EQ(data[36], 0x00);
    EXPECT_EQ(data[198], 0xEE);
}

TEST(EsdInfoHeaderData, TailLinesAndTooSmallBuffers) {
    TEsdInformation info;
    info.head[0] = "HEAD";
    info.tail[0] = "TAIL";
    info.tailalignment[0] = 1;
    std::array<std::uint8_t, 198> data{};
    int count = 0;
    // With tails asked for the tail lines are built instead of the head lines: alignment 1 and
    // size 0 make attribute 0x10.
    ASSERT_TRUE(info.BuildHeaderData(data, count, true));
    EXPECT_EQ(data[0], 0x10);
    EXPECT_EQ(std::string(data.begin() + 1, data.begin() + 5), "TAIL");

    std::array<std::uint8_t, 197> small{};
    // 197 bytes are one short of six 33-byte lines, so the build fails and leaves count and buffer
    // unchanged.
    EXPECT_FALSE(info.BuildHeaderData(small, count, false));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](auto b) { return b == 0; }));
}

TEST(EsdInfoStatus, SetBitsGiveTheirTextsAndUnlistedBitsNone) {
    TEsdInformation info;
    info.Sta1 = 0x01;  // bit 0 of Sta1 has no text
    info.Sta2 = 0x03;
    info.Sta3 = 0x81;  // bit 0 of Sta3 has no text
    // Texts come in order for the set bits that have one. 0x01, 0x03 and 0x81 set five bits but
    // yield three texts.
    const auto texts = info.ActiveStatusTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "are expired 24 hours from the first  slip");
    EXPECT_EQ(texts[1], "the printer is out of paper");
    EXPECT_EQ(texts[2], "User error");
    EXPECT_EQ(TEsdInformation::StatusBitTexts().size(), 18u);
}

}  // namespace
}  // namespace seal
