// AES exports (raw no-padding pair, padded hexadecimal decryption), the keyed
// check value and the random generator.

#include "cryptbridge/cryptbridge.h"
#include "tests/cryptbridge/testcrypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace seal::test::crypt {
namespace {

// Published CBC-AES256 example (NIST SP 800-38A, F.2.5 encrypt / F.2.6 decrypt).
const Bytes kNistKey = fromHex("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4");
// The IV is one 16-byte block, and the plain and cipher texts are 64 bytes, or four blocks, each;
// every length used below is a prefix of these.
const Bytes kNistIv = fromHex("000102030405060708090A0B0C0D0E0F");
const Bytes kNistPlain = fromHex(
    "6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51"
    "30C81C46A35CE411E5FBC1191A0A52EFF69F2445DF4F9B17AD2B417BE66C3710");
const Bytes kNistCipher = fromHex(
    "F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D"
    "39F23369A9D9BACFA530E26304231461B2EB05E2C39BE9FCDA6C19078C6A9D1B");

// Fill byte for output buffers: a byte still equal to it after a call was not written by that
// call.
constexpr std::uint8_t kGuard = 0xA5;

using NoPaddingFn = int32_t (*)(const unsigned char*, const unsigned char*, unsigned char*, const unsigned char*,
                                int32_t);

// One export with its input and expected output, so encrypt and decrypt run through the same loop.
struct NoPaddingCase {
    const char* name;
    NoPaddingFn fn;
    const Bytes* input;
    const Bytes* expected;
};

// CBC over a prefix of the example gives the same prefix of the result, so
// each length checks both the bytes and that nothing past Length is written.
TEST(CryptbridgeAesNoPadding, MatchesPublishedVectorsAndWritesExactlyLength) {
    const NoPaddingCase cases[] = {
        {"encrypt", AES256CBCNoPaddingEncrypt, &kNistPlain, &kNistCipher},
        {"decrypt", AES256CBCNoPaddingDecrypt, &kNistCipher, &kNistPlain},
    };
    for (const auto& c : cases) {
        // Length 0 checks that an empty request succeeds and writes nothing, and 64 covers the
        // whole example. The 80-byte buffer leaves at least 16 guard bytes after even the longest
        // run.
        for (const std::size_t length : {0u, 16u, 32u, 64u}) {
            SCOPED_TRACE(std::string(c.name) + " length " + std::to_string(length));
            Bytes output(80, kGuard);
            ASSERT_EQ(
                c.fn(kNistKey.data(), kNistIv.data(), output.data(), c.input->data(), static_cast<int32_t>(length)), 1);
            EXPECT_TRUE(std::equal(output.begin(), output.begin() + static_cast<long>(length), c.expected->begin()));
            EXPECT_TRUE(std::all_of(output.begin() + static_cast<long>(length), output.end(),
                                    [](std::uint8_t b) { return b == kGuard; }));
        }
    }
}

TEST(CryptbridgeAesNoPadding, WorksInPlace) {
    Bytes buffer = kNistPlain;
    // In-place decryption needs each cipher block kept for the next block's XOR after its own
    // bytes are overwritten; this round trip through one buffer checks that for both directions.
    ASSERT_EQ(AES256CBCNoPaddingEncrypt(kNistKey.data(), kNistIv.data(), buffer.data(), buffer.data(), 64), 1);
    EXPECT_EQ(buffer, kNistCipher);
    ASSERT_EQ(AES256CBCNoPaddingDecrypt(kNistKey.data(), kNistIv.data(), buffer.data(), buffer.data(), 64), 1);
    EXPECT_EQ(buffer, kNistPlain);
}

// A partial block is refused before anything is written: the caller pads.
TEST(CryptbridgeAesNoPadding, PartialBlockFailsWithoutWriting) {
    for (const NoPaddingFn fn : {AES256CBCNoPaddingEncrypt, AES256CBCNoPaddingDecrypt}) {
        // None of these is a multiple of 16. For 17 and 63, the whole blocks before the remainder
        // must not be written either.
        for (const int32_t length : {1, 15, 17, 63}) {
            SCOPED_TRACE(length);
            Bytes output(64, kGuard);
            EXPECT_EQ(fn(kNistKey.data(), kNistIv.data(), output.data(), kNistPlain.data(), length), 0);
            EXPECT_EQ(output, Bytes(64, kGuard));
        }
    }
}

struct AesDecryptResult {
    int32_t result;
    Bytes plain;
};

// Seeds the outputs with a non-null pointer and a length of -5, so a failure can be checked to
// reset them to null and 0 rather than leave them. On success it copies length bytes out of the
// returned buffer.
AesDecryptResult aesDecrypt(const std::string& keyHex, const std::string& ivHex, const std::string& cipherHex) {
    const unsigned char* plain = reinterpret_cast<const unsigned char*>("not reset");
    int32_t length = -5;
    const int32_t result = AESDecrypt(keyHex.c_str(), ivHex.c_str(), cipherHex.c_str(), &plain, &length);
    if (result != 1) {
        EXPECT_EQ(plain, nullptr);
        EXPECT_EQ(length, 0);
        return {result, {}};
    }
    EXPECT_NE(plain, nullptr);
    return {result, Bytes(plain, plain + length)};
}

// Deterministic bytes i*7+3 taken mod 256, e.g. 3, 10, 17, so a shifted or dropped byte changes
// the comparison.
Bytes patternBytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return bytes;
}

// The cipher text limit is 2048 bytes: 2047 plain bytes pad to exactly 2048,
// 2048 plain bytes take a whole extra block.
TEST(CryptbridgeAesDecrypt, RemovesPaddingUpToTheCipherLimit) {
    struct Case {
        std::size_t plainSize;
        int32_t expected;
    };
    // With the padding described above, the cipher sizes are 0→16, 15→16, 16→32, 2031→2032 and
    // 2047→2048, all accepted, while 2048→2064 and 4000→4016 are over the limit and refused.
    const Case cases[] = {{0, 1}, {1, 1}, {15, 1}, {16, 1}, {2031, 1}, {2047, 1}, {2048, 0}, {4000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plainSize);
        const Bytes plain = patternBytes(c.plainSize);
        const Bytes cipher = aesCbcEncryptPadded(kNistKey, kNistIv, plain);
        const AesDecryptResult got = aesDecrypt(toHex(kNistKey), toHex(kNistIv), toHex(cipher));
        ASSERT_EQ(got.result, c.expected);
        // For refused rows, the helper has already checked that the outputs were reset.
        if (c.expected == 1) {
            EXPECT_EQ(got.plain, plain);
        }
    }
}

TEST(CryptbridgeAesDecrypt, AcceptsLowerCaseAndSurroundingBlanks) {
    const Bytes plain = toBytes("sixteen bytes!!!and more");
    std::string cipherHex = toHex(aesCbcEncryptPadded(kNistKey, kNistIv, plain));
    // Only the cipher hex is lowered; the key and IV keep upper case but gain blanks, so each
    // input tests one variation.
    std::transform(cipherHex.begin(), cipherHex.end(), cipherHex.begin(), ::tolower);
    // A tab before the key, CR LF after it and two spaces after the IV must all be stripped.
    const AesDecryptResult got = aesDecrypt(" \t" + toHex(kNistKey) + "\r\n", toHex(kNistIv) + "  ", cipherHex);
    ASSERT_EQ(got.result, 1);
    EXPECT_EQ(got.plain, plain);
}

TEST(CryptbridgeAesDecrypt, RefusesWhatCannotBeDecrypted) {
    const Bytes plain = toBytes("a secret of some length");
    const std::string cipherHex = toHex(aesCbcEncryptPadded(kNistKey, kNistIv, plain));
    Bytes wrongKey = kNistKey;
    // One flipped key bit still lets decryption run, but in this case the last block's padding
    // check fails.
    wrongKey[0] ^= 0x01;
    struct Case {
        const char* name;
        std::string keyHex, ivHex, cipherHex;
    };
    // Dropping the last two hex digits removes one byte, so the cipher is no longer whole blocks.
    // Removing the first two key digits leaves 31 bytes, and appending "00" to the IV makes 17.
    const Case cases[] = {
        {"wrong key spoils the padding", toHex(wrongKey), toHex(kNistIv), cipherHex},
        {"cipher text not whole blocks", toHex(kNistKey), toHex(kNistIv), cipherHex.substr(0, cipherHex.size() - 2)},
        {"empty cipher text", toHex(kNistKey), toHex(kNistIv), ""},
        {"key of 31 bytes", toHex(kNistKey).substr(2), toHex(kNistIv), cipherHex},
        {"IV of 17 bytes", toHex(kNistKey), toHex(kNistIv) + "00", cipherHex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aesDecrypt(c.keyHex, c.ivHex, c.cipherHex).result, 0);
    }
}

// Check values made with the openssl command line:
// SHA-256 of the data, then "openssl enc -aes-256-cbc -nopad" with the
// published example key and IV.
constexpr const char* kCheckData = "Sealdesk check value";
// 64 hex digits, the 32-byte encrypted digest of kCheckData.
constexpr const char* kCheckValue = "553104BEEA989A2ECA89A2CF7972CDF8341FBBEA9C289D780E6AD2E44D206C08";
constexpr const char* kEmptyDataCheckValue = "36BCE4A2FD82878D47ECE207BA07020CE7AE4D7A250C2D7ECA4EEC2607ACF193";

TEST(CryptbridgeValueVerify, ComparesExactlySizeBytesOfTheEncryptedDigest) {
    const std::string full = kCheckValue;
    const std::string dataHex = toHex(toBytes(kCheckData));
    struct Case {
        const char* name;
        std::string expected;
        std::string dataHex;
        int32_t size;
        int32_t result;
    };
    // The expected text must be exactly 2*size upper-case digits matching the first size bytes:
    // size 16 passes with 32 digits but fails with all 64. Size 34 reads two bytes past the
    // 32-byte digest as zeros, so "0000" matches and "0001" does not. Size 0 fails rather than
    // matching trivially.
    const Case cases[] = {
        {"all 32 bytes", full, dataHex, 32, 1},
        {"size 16 compares the first 32 digits", full.substr(0, 32), dataHex, 16, 1},
        {"size 1", full.substr(0, 2), dataHex, 1, 1},
        {"size 16 with the full value", full, dataHex, 16, 0},
        {"size 32 with half the value", full.substr(0, 32), dataHex, 32, 0},
        {"beyond 32 bytes the value is zero-filled", full + "0000", dataHex, 34, 1},
        {"beyond 32 bytes other filling", full + "0001", dataHex, 34, 0},
        {"last digit changed", full.substr(0, 63) + "9", dataHex, 32, 0},
        {"lower-case expected text", "553104beea989a2eca89a2cf7972cdf8", dataHex, 16, 0},
        {"other data", full, toHex(toBytes("Sealdesk check valuf")), 32, 0},
        {"empty data", kEmptyDataCheckValue, "", 32, 1},
        {"size 0 would compare nothing", "", dataHex, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            ValueVerify(toHex(kNistKey).c_str(), c.expected.c_str(), c.dataHex.c_str(), toHex(kNistIv).c_str(), c.size),
            c.result);
    }
}

TEST(CryptbridgeRandom, FillsExactlyCountBytes) {
    Bytes first(48, 0);
    Bytes second(48, 0);
    // Only 32 bytes of each 48-byte buffer are drawn, so the last 16 must stay zero.
    GerRandomBytes(first.data(), 32);
    GerRandomBytes(second.data(), 32);
    // 32 random bytes equal to zeros, or to another draw, do not happen.
    EXPECT_NE(Bytes(first.begin(), first.begin() + 32), Bytes(32, 0));
    EXPECT_NE(first, second);
    EXPECT_EQ(Bytes(first.begin() + 32, first.end()), Bytes(16, 0));
}

}  // namespace
}  // namespace seal::test::crypt
