// Signatures looked up in the record tree: slips by their total number over
// every ESD's Z folders, days by their Z number.

#include "sealdesk/core/signaturelookup.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace seal::station {
namespace {

// Two ESD serials, each naming its own folder under ABC/ and prefixing every record file name
// inside that folder.
constexpr const char* kFirst = "ESA00000001";
constexpr const char* kSecond = "ESB00000002";

// A signature line whose third field is the total number.
std::string slipLine(const std::string& total) { return "9F3A0C77E1 0004 " + total + " 2612131200 0003 ESA"; }

class SignatureLookupTest : public ::testing::Test {
protected:
    std::string abc() const { return temp_.folder() + "ABC/"; }
    // Writes a slip record at ABC/<serial>/<z>/<serial><name>_b.txt, the layout that the lookups
    // walk for each ESD and each Z folder.
    void bFile(const std::string& serial, const std::string& z, const std::string& name, const std::string& text) {
        temp_.write("ABC/" + serial + "/" + z + "/" + serial + name + "_b.txt", text);
    }
    // Only EsdNo is filled in: the lookups take the serials from this list, and their results
    // follow its order, first ESD then second.
    EsdList esds() const {
        TCommInfoRec first;
        first.EsdNo = kFirst;
        TCommInfoRec second;
        second.EsdNo = kSecond;
        return {first, second};
    }

    test::TempDir temp_;
};

TEST_F(SignatureLookupTest, TheFirstFolderWithTheNumberEndsTheSearchOfEachEsd) {
    bFile(kFirst, "0001", "26121300010001", slipLine("00000041") + "\r\n");
    bFile(kFirst, "0001", "26121300010002", slipLine("00000042") + "\r\nsecond line\r\n");
    bFile(kFirst, "0002", "26121400020001", slipLine("00000042") + "\r\n");  // a later day: not reached
    bFile(kSecond, "0007", "26121300070005", slipLine("42"));
    bFile(kSecond, "0007", "26121300070006", "");                             // empty: no record
    bFile(kSecond, "0007", "26121300070007", "not a signature line at all");  // third field "signature"

    // For 42, folder 0001 of the first ESD holds it in its second file, so folder 0002 is never
    // reached. The second ESD's unpadded "42" also matches, which shows the field is compared as a
    // number.
    const auto found = FindSlipSignatures(abc(), esds(), 42);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].path, abc() + kFirst + "/0001/" + kFirst + "26121300010002_b.txt");
    EXPECT_EQ(found[0].firstLine, slipLine("00000042"));
    EXPECT_EQ(found[1].path, abc() + kSecond + "/0007/" + kSecond + "26121300070005_b.txt");

    // No file carries 43, in any folder of either ESD.
    EXPECT_TRUE(FindSlipSignatures(abc(), esds(), 43).empty());
    EXPECT_EQ(FindSlipSignatures(abc(), esds(), 0).size(), 1u) << "a field that is no number reads as 0";
}

TEST_F(SignatureLookupTest, NoneOrOneFileIsAMessageSeveralAReportOfTwoLinesEach) {
    EXPECT_EQ(SlipSignatureMessage({}), "Not found.");
    // A single find gives a message made of its path and its first line. Two or more finds give an
    // empty message and go to a report file instead.
    const TFoundSlip one{"/abc/x_b.txt", slipLine("7")};
    EXPECT_EQ(SlipSignatureMessage({one}), "Found in file:/abc/x_b.txt\r\n" + slipLine("7"));

    const TFoundSlip other{"/abc/y_b.txt", slipLine("7") + " B"};
    EXPECT_EQ(SlipSignatureMessage({one, other}), "");
    // The report lands in the home's Log folder under a name containing GetSlipSign. Each find
    // takes two lines there: its path, then an indented content line.
    const auto report = WriteSlipSignatureReport(temp_.folder() + "home/", {one, other});
    EXPECT_NE(report.find("/home/Log/"), std::string::npos);
    EXPECT_NE(report.find("GetSlipSign"), std::string::npos);
    EXPECT_EQ(test::TempDir::read(report), "Found in file:/abc/x_b.txt\r\n      content:" + slipLine("7") +
                                               "\r\nFound in file:/abc/y_b.txt\r\n      content:" + slipLine("7") +
                                               " B\r\n");
}

TEST_F(SignatureLookupTest, ZSignatureNeedsAClosedDaysSFile) {
    // The first ESD's day 12 is closed (a 31-character name); the second's S
    // file carries no date-time yet (27 characters).
    temp_.write(std::string("ABC/") + kFirst + "/0012/" + kFirst + "26121323590012_s.txt",
                "E line one\r\nD line\r\nSIGNATURE OF THE DAY\r\n");
    // The second ESD's S file for day 12 has the short 27-character name, so that day reads as not
    // yet closed.
    temp_.write(std::string("ABC/") + kSecond + "/0012/" + kSecond + "2612130012_s.txt", "E line\r\n");
    // Guards the name length that the not-closed case depends on.
    ASSERT_EQ((std::string(kSecond) + "2612130012_s.txt").size(), 27u);

    const auto messages = ZSignatureMessages(abc(), esds(), 12);
    ASSERT_EQ(messages.size(), 2u);
    // For a closed day the message carries the signature line only, not the E and D lines before
    // it.
    EXPECT_EQ(messages[0], "Found in file:" + abc() + kFirst + "/0012/" + kFirst +
                               "26121323590012_s.txt\r\nSIGNATURE OF THE DAY");
    EXPECT_EQ(messages[1], "Z report not issued yet.");

    // Neither ESD has a folder for Z 13, so the result is one "Not found." per ESD, in list order.
    EXPECT_EQ(ZSignatureMessages(abc(), esds(), 13), (std::vector<std::string>{"Not found.", "Not found."}));
}

}  // namespace
}  // namespace seal::station
