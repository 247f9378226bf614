// The simulated server's checks on their own: the S file's name, the shape of
// an S file and the decryption of what a multipart reader hands over.

#include <gtest/gtest.h>

#include <string>

#include "tests/gsissim/uploadkit.h"
#include "tools/gsissim/sfilecheck.h"

namespace {

using namespace seal::gsissim;
using namespace seal::gsissim::test;

TEST(SFileNameCheck, TakesSerialDateTimeAndZFromTheNameOnly) {
    const auto name = ParseSFileName("ER01234567824120615300012_s.txt");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->serial, "ER012345678");
    EXPECT_EQ(name->zDateTime, "2412061530");
    EXPECT_EQ(name->z, 12);

    const std::string refused[] = {
        "ER0123456782412061530001_s.txt",     // Z of three digits
        "ER01234567824120615300012_S.TXT",    // suffix in another case
        "ER01234567824120615300012_d.txt",    // not an S file
        "ER01234567824120615300000_s.txt",    // Z 0000
        "ER0123456_824120615300012_s.txt",    // serial with a non-alphanumeric
        "ER0123456782412061530A012_s.txt",    // letter in the Z
        "../ER01234567824120615300012_s.txt",  // a path
        "",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(ParseSFileName(text)) << text;
    }
}

TEST(SFileShape, NeedsTwentyThreeFieldELinesAndALastDLine) {
    const std::string e = ELine(kSerial, 1, 1);
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {SFileText(kSerial, 1, 3), true},
        {"D line alone\r\n", true},  // a day without documents
        {e + ";extra\r\nD\r\n", false},
        {e.substr(0, e.rfind(';')) + "\r\nD\r\n", false},   // 22 fields
        {e.substr(0, e.rfind(';') + 1) + "\r\nD\r\n", false},  // empty last field is no field
        {e + "\r\n", false},                                 // no D line: the last line is an E line
        {e + "\r\nD\r\n\r\n", false},                        // empty last line
        {e + "\r\nD", false},                                // no line end
        {e + "\nD\n", false},                                // LF alone
        {"D with \x01 control\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSFileText(c.text), c.valid) << c.text;
    }
}

TEST(SFileDecryption, UndoesZeroPaddingAndTheReadersTrailingLineEnd) {
    const std::string plain = SFileText(kSerial, 1, 2);
    ASSERT_NE(plain.size() % 16, 0u) << "the case needs padding";
    const std::string cipher = Encrypt(plain, kKey, kIv);

    for (const std::string& content : {cipher, cipher + "\r\n"}) {
        const auto decrypted = DecryptSFile(content, kKey, kIv);
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(*decrypted, plain);
    }
    EXPECT_FALSE(DecryptSFile(cipher, kOtherKey, kIv)) << "another key gives no S file";
    EXPECT_FALSE(DecryptSFile(cipher + "\r", kKey, kIv)) << "not whole blocks";
    EXPECT_FALSE(DecryptSFile(cipher.substr(0, 16), kKey, kIv)) << "cut short";
    EXPECT_FALSE(DecryptSFile("", kKey, kIv));
    EXPECT_FALSE(DecryptSFile(cipher, kKey.substr(1), kIv)) << "key of 63 digits";
    EXPECT_FALSE(DecryptSFile(cipher, kKey, "XX" + std::string(kIv.substr(2)))) << "vector not hexadecimal";
}

}  // namespace
