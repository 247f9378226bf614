// What a conversion produces: name resolution, literal bytes, '?' for what
// cannot be decoded or encoded. Each case runs through both exports.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/codepager/convert_helpers.h"

namespace seal::codepager::test {
namespace {

// The whole result, and the buffer variant's n + 1 bytes of it with zeros
// where it is shorter.
void expectBothExports(const char* from, const char* to, const std::string& input, const std::string& expected) {
    EXPECT_EQ(convertWhole(from, to, input), expected) << "CPConvertFile";

    const std::size_t keep = input.size() + 1;
    std::string kept = expected.substr(0, keep);
    kept.resize(keep, '\0');
    const auto outcome = convertInBuffer(from, to, input + "\x5A", static_cast<std::int32_t>(input.size()));
    EXPECT_EQ(outcome.result, 0) << "CPConvertBuf";
    EXPECT_EQ(outcome.bytes, kept) << "CPConvertBuf";
}

struct NameCase {
    const char* name;
    std::string encoded;  // the probe text in that encoding
    std::string decoded;  // back to UTF-8
};

// "AΑ€": Latin A, Greek capital alpha and the euro sign tell every encoding
// of the table apart (ISO-8859-7 or Latin-1 would differ from CP1253 on €).
const std::string kProbeUtf8 = "A\xCE\x91\xE2\x82\xAC";
const std::string kProbeCp1253 = "A\xC1\x80";

TEST(CodepagerNames, EachNameSelectsItsEncodingBothWays) {
    const std::vector<NameCase> cases{
        {"CP1253", kProbeCp1253, kProbeUtf8},
        {"cp1253", kProbeCp1253, kProbeUtf8},
        {"CP737", "A\x80?", "A\xCE\x91?"},  // CP737 has no euro sign
        {"cP737", "A\x80?", "A\xCE\x91?"},
        {"UTF8", kProbeUtf8, kProbeUtf8},
        {"utf8", kProbeUtf8, kProbeUtf8},
        {"UTF7", "A+A5EgrA-", kProbeUtf8},
        {"Utf7", "A+A5EgrA-", kProbeUtf8},
        {"Unicode", utf16le(u"AΑ€"), kProbeUtf8},  // little-endian, no byte-order mark
        {"UNICODE", utf16le(u"AΑ€"), kProbeUtf8},
        {"ASCII", "A??", "A??"},
        {"ascii", "A??", "A??"},
        {"ANSI", kProbeCp1253, kProbeUtf8},
        {"ansi", kProbeCp1253, kProbeUtf8},
        {"Default", kProbeCp1253, kProbeUtf8},
        {"DEFAULT", kProbeCp1253, kProbeUtf8},
        {"Greek", kProbeCp1253, kProbeUtf8},
        {"", kProbeCp1253, kProbeUtf8},
        {"UTF-8", kProbeCp1253, kProbeUtf8},  // only the table's spellings are names
        {"Unicode ", kProbeCp1253, kProbeUtf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        EXPECT_EQ(convertWhole("UTF8", c.name, kProbeUtf8), c.encoded) << "as destination";
        EXPECT_EQ(convertWhole(c.name, "UTF8", c.encoded), c.decoded) << "as source";
    }
}

struct ConversionCase {
    const char* what;
    const char* from;
    const char* to;
    std::string input;
    std::string expected;
};

TEST(CodepagerConversion, ProducesTheseBytes) {
    using namespace std::string_literals;
    const std::vector<ConversionCase> cases{
        {"Greek capital alpha to DOS Greek", "CP1253", "CP737", "\xC1", "\x80"},
        {"Greek text to DOS Greek", "CP1253", "CP737", kGreekCp1253, kGreekCp737},
        {"DOS Greek to Greek", "CP737", "CP1253", kGreekCp737, kGreekCp1253},
        {"Greek to UTF-8", "CP1253", "UTF8", kGreekCp1253, kGreekUtf8},
        {"UTF-8 to Greek", "UTF8", "CP1253", kGreekUtf8, kGreekCp1253},
        {"Greek to UTF-16LE without BOM", "CP1253", "Unicode", kGreekCp1253, utf16le(u"Καλημέρα")},
        {"UTF-16LE to Greek", "Unicode", "CP1253", utf16le(u"Καλημέρα"), kGreekCp1253},
        {"empty text", "CP1253", "UTF8", "", ""},
        {"NUL is an ordinary character", "CP1253", "UTF8", "A\0\xC1"s, "A\0\xCE\x91"s},
        {"a source BOM is kept as a character", "Unicode", "UTF8", "\xFF\xFE" "A\0"s, "\xEF\xBB\xBF" "A"},

        // Characters the destination cannot hold.
        {"euro sign is not in CP737", "UTF8", "CP737", "A\xE2\x82\xAC\xCE\xA9", "A?\x97"},
        {"Greek is not in ASCII", "UTF8", "ASCII", "\xCE\xA9mega", "?mega"},
        {"CJK is not in Greek", "Unicode", "CP1253", "\x00\x4E" "B\0"s, "?B"},

        // Bytes that are not valid in the source encoding.
        {"byte CP1253 leaves undefined", "CP1253", "UTF8", "A\xAA" "B", "A?B"},
        {"stray UTF-8 byte", "UTF8", "CP1253", "A\xFF" "B", "A?B"},
        {"UTF-8 cut inside the last character gives one '?'", "UTF8", "CP1253", "\xCE\x91\xE2\x82", "\xC1?"},
        {"lone UTF-16 surrogate keeps the text aligned", "Unicode", "UTF8", "\x00\xD8" "A\0"s, "?A"},
        {"odd UTF-16 byte at the end", "Unicode", "UTF8", "A\0B"s, "A?"},
        {"high byte in ASCII", "ASCII", "UTF8", "\xC1" "A", "?A"},
        {"invalid source becomes '?' in UTF-16LE", "UTF8", "Unicode", "A\xFF", "A\0?\0"s},
        {"overlong UTF-8 is two bad bytes", "UTF8", "CP1253", "\xC0\xAF" "A", "??A"},
        {"UTF-8 spelling a surrogate is three bad bytes", "UTF8", "CP1253", "\xED\xA0\x80", "???"},
        {"UTF-8 cut short before the next character", "UTF8", "CP1253", "\xE2\x82" "A", "??A"},
        {"UTF-8 beyond U+10FFFF", "UTF8", "CP1253", "\xF4\x90\x80\x80" "A", "????A"},
        {"UTF-16 high surrogate at the end", "Unicode", "UTF8", "A\0\x00\xD8"s, "A?"},
        {"UTF-16 high surrogate and one byte at the end", "Unicode", "UTF8", "A\0\x00\xD8" "B"s, "A?"},
        {"lone low surrogate", "Unicode", "UTF8", "\x00\xDC" "A\0"s, "?A"},
        {"a character beyond 16 bits is one '?' in a code page", "UTF8", "CP1253", "\xF0\x9F\x98\x80" "A", "?A"},
        {"a character beyond 16 bits survives UTF-16", "UTF8", "Unicode", "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s},
        {"a C1 control is no CP1253 byte", "UTF8", "CP1253", "\xC2\x81" "A", "?A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectBothExports(c.from, c.to, c.input, c.expected);
    }
}

TEST(CodepagerConversion, GreekCodePageSurvivesRoundTrips) {
    std::string text;
    for (int byte = 0x20; byte < 0x7F; ++byte) {
        text += static_cast<char>(byte);
    }
    text += "\x80\xA2\xB8\xB9\xBA\xBC\xBE\xBF";  // euro sign, accented capitals
    for (int byte = 0xC0; byte <= 0xFE; ++byte) {
        if (byte != 0xD2) {  // CP1253 leaves 0xD2 undefined
            text += static_cast<char>(byte);
        }
    }
    for (const char* via : {"UTF8", "Unicode", "UTF7"}) {
        SCOPED_TRACE(via);
        const auto there = convertWhole("CP1253", via, text);
        EXPECT_NE(there, text);
        EXPECT_EQ(convertWhole(via, "CP1253", there), text);
    }
}

// Replacements at every distance from each other, so that they also fall on
// the places where a long text is cut into pieces inside the library.
TEST(CodepagerConversion, LongTextWithReplacementsEverywhere) {
    struct Pattern {
        const char* what;
        const char* from;
        const char* to;
        std::string good;
        std::string goodConverted;
        std::string bad;
    };
    const std::vector<Pattern> patterns{
        {"undefined source byte", "CP1253", "UTF8", "\xC1", "\xCE\x91", "\xAA"},
        {"character the destination lacks", "UTF8", "CP1253", "\xCE\x91", "\xC1", "\xE4\xB8\x80"},
        {"lone surrogate", "Unicode", "CP737", utf16le(u"Α"), "\x80", std::string("\x00\xDC", 2)},
    };
    for (const auto& p : patterns) {
        SCOPED_TRACE(p.what);
        std::string input;
        std::string expected;
        for (int run = 0; run < 200; ++run) {
            for (int i = 0; i < run; ++i) {
                input += p.good;
                expected += p.goodConverted;
            }
            input += p.bad;
            expected += '?';
        }
        EXPECT_EQ(convertWhole(p.from, p.to, input), expected);
    }
}

}  // namespace
}  // namespace seal::codepager::test
