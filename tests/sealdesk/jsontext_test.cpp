// What the station's JSON documents are made of: every text comes out as a
// JSON string holding the same characters in UTF-8, whatever bytes the
// station's texts hold, and a document is one line that never throws.

#include "sealdesk/json/jsontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using seal::station::Json;
using seal::station::JsonLine;
using seal::station::JsonText;

TEST(JsonTextTest, Utf8IsKeptAndAnyOtherTextIsReadAsCp1253) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"\xCE\xB1\xCE\xB2 \xE2\x82\xAC", "\xCE\xB1\xCE\xB2 \xE2\x82\xAC"},      // UTF-8 stays
        {"\xC1\xE1 \x80", "\xCE\x91\xCE\xB1 \xE2\x82\xAC"},                      // CP1253 converted
        {std::string("\xE1\0\xE2", 3), std::string("\xCE\xB1\0\xCE\xB2", 5)},  // a zero byte ends nothing
        {"\xD2\xFF", "??"},                                                     // bytes CP1253 leaves undefined
        {"\xED\xA0\x80", "\xCE\xBD\xC2\xA0\xE2\x82\xAC"},                       // a surrogate is no UTF-8
        {"\xC0\xAF", "\xCE\x90\xE2\x80\x95"},                                   // nor an overlong form
        {"\xF4\x90\x80\x80", "\xCF\x84?\xE2\x82\xAC\xE2\x82\xAC"},                  // nor a code point past U+10FFFF
        {"\xCE", "\xCE\x9E"},                                                   // nor a cut sequence
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(seal::station::Utf8Text(text), utf8) << text;
    }
}

TEST(JsonTextTest, TextsAreEscapedOnOneLineAndReadBackUnchanged) {
    struct Case {
        std::string text;
        std::string line;
        std::string read;  // what a JSON reader gets back
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\"\n", "plain"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"\n", "say \"hi\""},
        {"C:\\Request\\", "\"C:\\\\Request\\\\\"\n", "C:\\Request\\"},
        {"a\r\nb\tc", "\"a\\r\\nb\\tc\"\n", "a\r\nb\tc"},
        {std::string("a\0b\x1f", 4), "\"a\\u0000b\\u001f\"\n", std::string("a\0b\x1f", 4)},
        {"\xC1\"\\", "\"\xCE\x91\\\"\\\\\"\n", "\xCE\x91\"\\"},
    };
    for (const auto& c : cases) {
        const std::string line = JsonLine(JsonText(c.text));
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(Json::parse(line).get<std::string>(), c.read) << line;
    }
}

// Every text goes through JsonText, so the strict writer never meets bytes
// that are not UTF-8: JsonLine's replacement is a guard that nothing reaches.
TEST(JsonTextTest, EveryByteAndPairOfBytesIsWrittenStrictly) {
    for (int first = 0; first < 256; ++first) {
        const std::string one(1, static_cast<char>(first));
        ASSERT_NO_THROW(JsonText(one).dump()) << first;
        for (int second = 0; second < 256; ++second) {
            const std::string two = one + static_cast<char>(second);
            ASSERT_NO_THROW(JsonText(two).dump()) << first << " " << second;
        }
    }
}

TEST(JsonTextTest, AStringThatBypassedJsonTextStillGivesALine) {
    const Json document = {{"raw", "\xC1\xE1"}};
    EXPECT_THROW(document.dump(), Json::type_error) << "the strict writer refuses it";
    const std::string line = JsonLine(document);
    EXPECT_EQ(line, "{\"raw\":\"\xEF\xBF\xBD\xEF\xBF\xBD\"}\n");
    EXPECT_NO_THROW(Json::parse(line));
}

TEST(JsonTextTest, OptionalsBecomeNull) {
    EXPECT_EQ(JsonLine(seal::station::JsonTextOrNull(std::nullopt)), "null\n");
    EXPECT_EQ(JsonLine(seal::station::JsonTextOrNull("\xC1")), "\"\xCE\x91\"\n");
    EXPECT_EQ(JsonLine(seal::station::JsonNumberOrNull(std::nullopt)), "null\n");
    EXPECT_EQ(JsonLine(seal::station::JsonNumberOrNull(-3)), "-3\n");
}

TEST(JsonTextTest, DigitTextsBecomeNumbersAndNothingElseDoes) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0001", 1}, {"00000000", 0}, {"12345678", 12345678}, {"", std::nullopt}, {"-1", std::nullopt},
        {"+1", std::nullopt}, {"12a", std::nullopt}, {" 1", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [digits, number] : cases) {
        EXPECT_EQ(seal::station::DecimalNumber(digits), number) << digits;
    }
}

}  // namespace
