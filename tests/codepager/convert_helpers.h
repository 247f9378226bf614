#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "codepager/codepager.h"
#include "tests/support/tempdir.h"

namespace seal::codepager::test {

// "Καλημέρα" in the encodings the tests compare against.
inline const std::string kGreekUtf8 = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1";
inline const std::string kGreekCp1253 = "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1";
inline const std::string kGreekCp737 = "\x89\x98\xA2\x9E\xA3\xE2\xA8\x98";

// UTF-16LE bytes of a text, built without the library under test.
inline std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The whole converted text. The buffer variant keeps only n + 1 bytes, so the
// full result is taken through the file variant.
inline std::string convertWhole(const char* from, const char* to, const std::string& input) {
    const seal::test::TempDir dir;
    const auto in = dir.write("in.txt", input);
    const auto out = dir.path() / "out.txt";
    if (CPConvertFile(from, to, in.string().c_str(), out.string().c_str()) != 0) {
        ADD_FAILURE() << "CPConvertFile(" << from << ", " << to << ") failed";
        return {};
    }
    return seal::test::TempDir::read(out);
}

struct BufferOutcome {
    std::int32_t result;
    std::string bytes;  // the caller's buffer after the call, as long as `contents`
};

// Calls CPConvertBuf on a buffer holding `contents`, followed by guard bytes
// that must survive: the function may write n + 1 bytes and no more.
inline BufferOutcome convertInBuffer(const char* from, const char* to, const std::string& contents, std::int32_t n) {
    const std::string guard(16, '\xA5');
    std::string buffer = contents + guard;
    const std::int32_t result = CPConvertBuf(from, to, buffer.data(), n);
    EXPECT_EQ(buffer.substr(contents.size()), guard) << "wrote past the caller's buffer";
    return {result, buffer.substr(0, contents.size())};
}

}  // namespace seal::codepager::test
