// The command line's JSON writer: every text comes out as a valid JSON string
// holding the same characters, whatever bytes the station's texts hold.

#include "sealdesk/cli/jsonwriter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/jsonreader.h"

namespace {

using seal::station::cli::JsonString;
using seal::station::cli::JsonWriter;

TEST(JsonWriterTest, TextsAreEscapedAndEightBitTextsBecomeUtf8) {
    struct Case {
        std::string text;
        std::string written;
        std::string read;  // what a JSON reader gets back
    };
    const std::vector<Case> cases = {
        {"plain", "\"plain\"", "plain"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "say \"hi\""},
        {"C:\\Request\\", "\"C:\\\\Request\\\\\"", "C:\\Request\\"},
        {"a\r\nb\tc", "\"a\\r\\nb\\tc\"", "a\r\nb\tc"},
        {std::string("a\0b\x1f\x7f", 5), "\"a\\u0000b\\u001F\\u007F\"", std::string("a\0b\x1f\x7f", 5)},
        {"\xCE\xB1\xCE\xB2 \xE2\x82\xAC", "\"\xCE\xB1\xCE\xB2 \xE2\x82\xAC\"", "\xCE\xB1\xCE\xB2 \xE2\x82\xAC"},  // UTF-8 stays
        {"\xC1\xE1 \x80", "\"\xCE\x91\xCE\xB1 \xE2\x82\xAC\"", "\xCE\x91\xCE\xB1 \xE2\x82\xAC"},  // CP1253 converted
        {"\xC1\"\\", "\"\xCE\x91\\\"\\\\\"", "\xCE\x91\"\\"},
        {std::string("\xE1\0\xE2", 3), "\"\xCE\xB1\\u0000\xCE\xB2\"", std::string("\xCE\xB1\0\xCE\xB2", 5)},
        {"\xD2\xFF", "\"??\"", "??"},                       // bytes CP1253 leaves undefined
        {"\xED\xA0\x80", "\"\xCE\xBD\xC2\xA0\xE2\x82\xAC\"", "\xCE\xBD\xC2\xA0\xE2\x82\xAC"},  // a surrogate is no UTF-8
    };
    for (const auto& c : cases) {
        // JsonString gives the quoted string alone, with no trailing newline.
        const std::string written = JsonString(c.text);
        EXPECT_EQ(written, c.written) << c.text;
        const auto read = seal::test::ReadJson(written);
        // ASSERT, so that read is never dereferenced when the reader refused the text.
        ASSERT_TRUE(read) << written;
        EXPECT_EQ(read->text(), c.read) << written;
    }
}

// The writer places the commas itself: every member or item after the first on its level gets one,
// even right after a nested container closes. A container opened and closed at once stays "[]" or
// "{}". An empty optional is written as null, and finish adds the closing newline.
TEST(JsonWriterTest, MembersAndItemsAreSeparatedAtEveryLevel) {
    std::ostringstream out;
    JsonWriter json(out);
    json.beginObject();
    json.member("name", "Till 1");
    json.member("count", std::int64_t{-3});
    json.member("missing", std::optional<std::string>());
    json.key("lists");
    json.beginArray();
    json.beginArray();
    json.endArray();
    json.beginObject();
    json.member("ok", true);
    json.member("failed", false);
    json.endObject();
    json.value(std::int64_t{7});
    json.endArray();
    json.key("empty");
    json.beginObject();
    json.endObject();
    json.endObject();
    json.finish();
    EXPECT_EQ(out.str(),
              "{\"name\":\"Till 1\",\"count\":-3,\"missing\":null,\"lists\":[[],{\"ok\":true,\"failed\":false},7],"
              "\"empty\":{}}\n");
    EXPECT_TRUE(seal::test::ReadJson(out.str()));
}

// Only text made wholly of ASCII digits becomes a number, and leading zeros are allowed. A sign, a
// space, empty text, or twenty digits (past the 19 that int64 holds) all give none.
TEST(JsonWriterTest, DigitTextsBecomeNumbersAndNothingElseDoes) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"0001", 1}, {"00000000", 0}, {"12345678", 12345678}, {"", std::nullopt}, {"-1", std::nullopt},
        {"+1", std::nullopt}, {"12a", std::nullopt}, {" 1", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [digits, number] : cases) {
        EXPECT_EQ(seal::station::cli::DecimalNumber(digits), number) << digits;
    }
}

// The reader refuses trailing commas, a second document, raw control characters or stray eight-bit
// bytes inside a string, unknown escapes, leading zeros, a bare trailing dot, unquoted keys, a
// lone surrogate escape and a cut-off literal.
TEST(JsonReaderTest, RefusesWhatIsNotJson) {
    for (const std::string text : {"", "{", "{\"a\":1,}", "[1,]", "{} {}", "\"a\x01\"", "\"\xC1\"", "\"\\x\"",
                                   "01", "1.", "{a:1}", "[\"\\uD800\"]", "nul"}) {
        EXPECT_FALSE(seal::test::ReadJson(text)) << text;
    }
    const auto read = seal::test::ReadJson(" {\"a\": [1, -2.5e3, true, null, \"\\u00e9\\/\"]} ");
    ASSERT_TRUE(read);
    const auto& items = (*read)["a"].items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].number(), -2500.0);
    EXPECT_EQ(items[2].truth(), true);
    EXPECT_TRUE(items[3].isNull());
    EXPECT_EQ(items[4].text(), "\xC3\xA9/");
}

}  // namespace
