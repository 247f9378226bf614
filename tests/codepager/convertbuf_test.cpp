// CPConvertBuf's contract on the caller's buffer: exactly n + 1 bytes written,
// the result cut or zero-filled to that length, nothing touched on failure.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/codepager/convert_helpers.h"

namespace seal::codepager::test {
namespace {

using namespace std::string_literals;

struct BufferCase {
    const char* what;
    const char* from;
    const char* to;
    std::string contents;  // the buffer before the call
    std::int32_t n;
    std::string after;  // the same bytes after the call
};

TEST(CodepagerBuffer, WritesExactlyNPlusOneBytes) {
    const std::vector<BufferCase> cases{
        {"shorter result is zero-filled", "UTF8", "CP1253", kGreekUtf8 + "\x5A", 16,
         kGreekCp1253 + std::string(9, '\0')},
        {"byte n is not input and bytes past n + 1 stay", "UTF8", "CP1253", "ABxyz", 1, "A\0xyz"s},
        {"n = 0 writes one zero byte", "CP1253", "UTF8", "Qr", 0, "\0r"s},
        {"result of exactly n + 1 bytes", "CP1253", "UTF8", "\xC1\x5A", 1, "\xCE\x91"},
        {"longer result is cut, even inside a character", "CP1253", "UTF8", "\xC1\xC2\x5A", 2, "\xCE\x91\xCE"},
        {"UTF-16LE result is cut after n + 1 bytes", "CP1253", "Unicode", "AB\x5A", 2, "A\0B"s},
        {"replacement then zeros", "UTF8", "CP1253", "\xE4\xB8\x80\x5A", 3, "?\0\0\0"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = convertInBuffer(c.from, c.to, c.contents, c.n);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.bytes, c.after);
    }
}

// A 1024-byte buffer holding 1023 bytes of Greek text: its UTF-8 form is
// almost twice as long and only the first 1024 bytes of it come back.
TEST(CodepagerBuffer, FullBufferOfGreekToUtf8KeepsTheFirst1024Bytes) {
    std::string greek;
    std::string utf8;
    while (greek.size() < 1023) {
        greek += kGreekCp1253 + " ";
        utf8 += kGreekUtf8 + " ";
    }
    greek.resize(1023);
    const auto outcome = convertInBuffer("CP1253", "UTF8", greek + "\0"s, 1023);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.bytes, utf8.substr(0, 1024));
}

TEST(CodepagerBuffer, BadArgumentsFailAndLeaveTheBufferAlone) {
    struct BadCall {
        const char* what;
        const char* from;
        const char* to;
        bool withBuffer;
        std::int32_t n;
    };
    const std::vector<BadCall> calls{
        {"null buffer", "CP1253", "UTF8", false, 0},
        {"null buffer with a length", "CP1253", "UTF8", false, 8},
        {"negative n", "CP1253", "UTF8", true, -1},
        {"most negative n", "CP1253", "UTF8", true, INT32_MIN},
        {"null source name", nullptr, "UTF8", true, 3},
        {"null destination name", "CP1253", nullptr, true, 3},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        std::string buffer = "\xC1\xC2\xC3\xC4";
        EXPECT_EQ(CPConvertBuf(call.from, call.to, call.withBuffer ? buffer.data() : nullptr, call.n), -1);
        EXPECT_EQ(buffer, "\xC1\xC2\xC3\xC4");
    }
}

}  // namespace
}  // namespace seal::codepager::test
