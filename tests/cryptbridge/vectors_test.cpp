// The exports against reference material libcrypto made (make_vectors.cpp,
// in the folder CRYPTBRIDGE_VECTORS names): the same files on Linux and on
// Windows, so both providers must give libcrypto's bytes and texts. Nothing
// here links libcrypto, so the suite builds for Windows as it is.

#include "cryptbridge/cryptbridge.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace seal::test::crypt {
namespace {

using Bytes = std::vector<unsigned char>;

// Joins a vector file name to the folder in CRYPTBRIDGE_VECTORS. An unset variable throws, so a
// missing setup fails the test at once instead of reading files from the working directory. An
// empty name yields the folder itself with a trailing separator, which the folder-as-file case
// relies on.
std::filesystem::path vectorFile(const std::string& name) {
    const char* folder = std::getenv("CRYPTBRIDGE_VECTORS");
    if (folder == nullptr) {
        throw std::runtime_error("CRYPTBRIDGE_VECTORS names no folder");
    }
    return std::filesystem::path(folder) / name;
}

// Returns a vector's text. An empty read counts as a missing vector and adds a non-fatal failure,
// except for names holding "-0-", such as "aes-0-plain.hex", the expected plaintext of an empty
// message, which is empty on purpose. The text is returned either way, so the test goes on and
// reports its own mismatch.
std::string vector(const std::string& name) {
    const std::string text = TempDir::read(vectorFile(name));
    if (text.empty() && name.find("-0-") == std::string::npos) {
        ADD_FAILURE() << "no vector " << name;
    }
    return text;
}

// The same file as a path string, for the exports that are told to open the key or certificate
// themselves.
std::string vectorPath(const std::string& name) { return vectorFile(name).string(); }

// Turns hex text into bytes two digits at a time, e.g. "0A1F" into {0x0A, 0x1F}. The loop needs
// two characters left, so a lone trailing character is dropped and empty text gives no bytes.
Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Wine 8 lacks two things the Windows provider uses: a chain engine whose
// only root is the CA given (SslVerifyPeer answers -1 there) and the PKCS #1
// signature without a digest identifier (RSANohashSign fails). Those cases
// are checked on Linux and on Windows itself.
bool runsUnderWine() {
#ifdef _WIN32
    // ntdll exports wine_get_version only under the compatibility layer, so a non-null address
    // marks that environment and native Windows gives null.
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
    // Builds without _WIN32 never run under the layer, so every case runs on Linux.
    return false;
#endif
}

// A key handed over in memory or as a file name.
struct KeyForm {
    // Vector file holding the key, certificate or public key.
    const char* file;
    // Nonzero passes the file's text and zero passes its path. The same value goes to the exports
    // as their in-memory flag, so text and flag agree.
    int32_t inMemory;
};

// Chooses contents or path to match form.inMemory, the argument the export reads the key from.
std::string keyData(const KeyForm& form) {
    return form.inMemory != 0 ? vector(form.file) : vectorPath(form.file);
}

// Trace label such as "key.pem as a file", so a failing iteration names the form it used.
std::string describe(const KeyForm& form) {
    return std::string(form.file) + (form.inMemory != 0 ? " in memory" : " as a file");
}

// The signing key in two PEM files handed over in memory, plus key.pem by path. Every form must
// yield the single expected sign.hex, so the result cannot depend on how the key arrives.
const KeyForm kPrivateForms[] = {{"key.pem", 1}, {"key-rsa.pem", 1}, {"key.pem", 0}};

TEST(CryptbridgeVectors, SignaturesAreLibcryptosBytes) {
    for (const auto& form : kPrivateForms) {
        SCOPED_TRACE(describe(form));
        const char* signature = nullptr;
        // ASSERT rather than EXPECT: after a failed call the signature may be null, and building a
        // std::string from it below would be undefined.
        ASSERT_EQ(RSASign(keyData(form).c_str(), 0, 0, vector("data.hex").c_str(), form.inMemory, &signature), 1);
        // Compared as text, so the hex digits' case must match the reference file as well as the
        // bytes.
        EXPECT_EQ(std::string(signature), vector("sign.hex"));
    }
}

TEST(CryptbridgeVectors, RawSignaturesAreLibcryptosBytes) {
    if (runsUnderWine()) {
        GTEST_SKIP() << "Wine's CNG signs nothing without a digest identifier";
    }
    for (const auto& form : kPrivateForms) {
        SCOPED_TRACE(describe(form));
        const char* signature = nullptr;
        // raw.hex is signed as given, with no digest identifier added, and must equal raw-sign.hex
        // byte for byte.
        ASSERT_EQ(RSANohashSign(keyData(form).c_str(), 0, 0, vector("raw.hex").c_str(), form.inMemory, &signature), 1);
        EXPECT_EQ(std::string(signature), vector("raw-sign.hex"));
    }
}

TEST(CryptbridgeVectors, EveryPublicFormVerifiesTheRightSignatureOnly) {
    // Flips the hex digit at index 10, '0' to '1' and any other to '0', so the damaged text
    // differs from the good one in exactly one digit, whatever that digit was.
    std::string damaged = vector("sign.hex");
    damaged[10] = damaged[10] == '0' ? '1' : '0';
    // Public keys, a certificate and even the private key files must all be accepted for
    // verifying. cert.pem is tried both as text and by path.
    const KeyForm forms[] = {{"public.pem", 1}, {"public-rsa.pem", 1}, {"cert.pem", 1},
                             {"key.pem", 1},    {"key-rsa.pem", 1},    {"cert.pem", 0}};
    for (const auto& form : forms) {
        SCOPED_TRACE(describe(form));
        const std::string key = keyData(form);
        const std::string data = vector("data.hex");
        // SignVerify takes the in-memory flag first, unlike RSASign. The four calls check that the
        // right signature passes, a different reference signature fails, one changed digit fails,
        // and the right signature over other data ("00") fails.
        EXPECT_EQ(SignVerify(form.inMemory, key.c_str(), vector("sign.hex").c_str(), data.c_str()), 1);
        EXPECT_EQ(SignVerify(form.inMemory, key.c_str(), vector("other-sign.hex").c_str(), data.c_str()), 0);
        EXPECT_EQ(SignVerify(form.inMemory, key.c_str(), damaged.c_str(), data.c_str()), 0);
        EXPECT_EQ(SignVerify(form.inMemory, key.c_str(), vector("sign.hex").c_str(), "00"), 0);
    }
}

// A passphrase-protected key is refused, never asked about; a key that is not
// RSA, or a public key or certificate where a private key is needed, fails.
TEST(CryptbridgeVectors, KeysThatCannotSignAreRefused) {
    // Each file must make RSASign return 0: the passphrase key, the EC key, the public keys and
    // the certificate alike.
    for (const char* file : {"key-encrypted.pem", "ec-key.pem", "public.pem", "public-rsa.pem", "cert.pem"}) {
        SCOPED_TRACE(file);
        // Sentinel: on failure the export must overwrite it with nullptr, which a stale pointer
        // would not match.
        const char* signature = "not reset";
        EXPECT_EQ(RSASign(vector(file).c_str(), 0, 0, "00", 1, &signature), 0);
        EXPECT_EQ(signature, nullptr);
    }
    // The EC key cannot verify the RSA signature either: 0, not 1.
    EXPECT_EQ(SignVerify(1, vector("ec-key.pem").c_str(), vector("sign.hex").c_str(), vector("data.hex").c_str()), 0);
}

TEST(CryptbridgeVectors, DecryptsWithTheKeyTheThreadSignedWith) {
    const char* signature = nullptr;
    // RSADecrypt takes no key. Going by the test's name, it uses the key this thread last signed
    // with, so this signing call must come first and selects key.pem.
    ASSERT_EQ(RSASign(vector("key.pem").c_str(), 0, 0, "00", 1, &signature), 1);
    const char* plain = nullptr;
    ASSERT_EQ(RSADecrypt(0, 0, vector("secret-cipher.hex").c_str(), 1, &plain), 1);
    EXPECT_EQ(std::string(plain), vector("secret.hex"));
    // A one-byte ciphertext is not valid for that key, so decryption fails with 0.
    EXPECT_EQ(RSADecrypt(0, 0, "00", 1, &plain), 0);
}

TEST(CryptbridgeVectors, AesDecryptRemovesLibcryptosPadding) {
    // Sizes around the 16-byte block: empty, one byte, one short of a block, exactly a block (PKCS
    // #7 then adds a whole padding block, 32 bytes of cipher), one over, and several blocks.
    for (const int size : {0, 1, 15, 16, 17, 100}) {
        // E.g. size 16 reads aes-16-cipher.hex and aes-16-plain.hex.
        const std::string name = "aes-" + std::to_string(size);
        SCOPED_TRACE(name);
        const unsigned char* plain = nullptr;
        // Starts at -1 so that a length the export leaves unset cannot pass by chance. For size 0
        // the expected length is 0.
        int32_t length = -1;
        ASSERT_EQ(AESDecrypt(vector("aes-key.hex").c_str(), vector("aes-iv.hex").c_str(),
                             vector(name + "-cipher.hex").c_str(), &plain, &length),
                  1);
        // Bytes(plain, plain + length) is empty when length is 0, so the empty case compares an
        // empty vector with the empty aes-0-plain.hex.
        EXPECT_EQ(Bytes(plain, plain + length), fromHex(vector(name + "-plain.hex")));
    }
}

// Whole blocks whose last bytes are no PKCS #7 padding, made with the raw
// export (checked against the published vectors below).
TEST(CryptbridgeVectors, AesDecryptRefusesBadPadding) {
    const Bytes key = fromHex(vector("aes-key.hex"));
    const Bytes iv = fromHex(vector("aes-iv.hex"));
    struct Case {
        const char* name;
        Bytes block;
    };
    // Last byte 0: a pad length must be 1 to 16, so 0 is invalid.
    Bytes zeroPad(16, 'A');
    zeroPad[15] = 0;
    // 17 exceeds the 16-byte block.
    Bytes tooLong(16, 'A');
    tooLong[15] = 17;
    // Pad length 2 requires byte 14 to be 2 as well, but it is 'A'.
    Bytes uneven(16, 'A');
    uneven[15] = 2;
    const Case cases[] = {{"pad length 0", zeroPad}, {"pad length 17", tooLong}, {"pad bytes differ", uneven}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes cipher(16);
        // Raw encryption under the vectors' key and IV, so decrypting this cipher gives back
        // exactly this block and only the padding check can refuse it.
        ASSERT_EQ(AES256CBCNoPaddingEncrypt(key.data(), iv.data(), cipher.data(), c.block.data(), 16), 1);
        std::string cipherHex;
        // Upper-case hex text, since AESDecrypt takes its cipher as hex text like the vector
        // files.
        for (const unsigned char byte : cipher) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            cipherHex += kDigits[byte >> 4];
            cipherHex += kDigits[byte & 15];
        }
        const unsigned char* plain = nullptr;
        int32_t length = -1;
        EXPECT_EQ(AESDecrypt(vector("aes-key.hex").c_str(), vector("aes-iv.hex").c_str(), cipherHex.c_str(), &plain,
                             &length),
                  0);
        // A refusal must leave no output: a null pointer and length 0, not the -1 set above.
        EXPECT_EQ(plain, nullptr);
        EXPECT_EQ(length, 0);
    }
}

// NIST SP 800-38A F.2.5 and F.2.6.
TEST(CryptbridgeVectors, AesNoPaddingMatchesThePublishedExample) {
    const Bytes key = fromHex("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4");
    const Bytes iv = fromHex("000102030405060708090A0B0C0D0E0F");
    const Bytes plain = fromHex("6BC1BEE22E409F96E93D7E117393172AAE2D8A571E03AC9C9EB76FAC45AF8E51");
    const Bytes cipher = fromHex("F58C4C04D6E5F1BA779EABFB5F7BFBD69CFC4E967EDB808D679F777BC6702C7D");
    Bytes out(32);
    // 32 bytes, two blocks. Through CBC chaining the second cipher block depends on the first, so
    // both must match.
    ASSERT_EQ(AES256CBCNoPaddingEncrypt(key.data(), iv.data(), out.data(), plain.data(), 32), 1);
    EXPECT_EQ(out, cipher);
    // In place: input and output are the same buffer, and the result must still be the plaintext.
    ASSERT_EQ(AES256CBCNoPaddingDecrypt(key.data(), iv.data(), out.data(), out.data(), 32), 1);
    EXPECT_EQ(out, plain);
    // 17 is not a multiple of the 16-byte block, so no-padding encryption refuses it with 0.
    EXPECT_EQ(AES256CBCNoPaddingEncrypt(key.data(), iv.data(), out.data(), plain.data(), 17), 0);
}

TEST(CryptbridgeVectors, CheckValueIsLibcryptos) {
    const std::string key = vector("aes-key.hex");
    const std::string iv = vector("aes-iv.hex");
    const std::string data = vector("data.hex");
    const std::string value = vector("value.hex");
    // Lower-case copy of the reference value.
    std::string lower = value;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(ValueVerify(key.c_str(), value.c_str(), data.c_str(), iv.c_str(), 32), 1);
    // Lengths count bytes, two hex digits each. The first 32 digits go with length 16 and pass, so
    // the value is checked only as far as the length says.
    EXPECT_EQ(ValueVerify(key.c_str(), value.substr(0, 32).c_str(), data.c_str(), iv.c_str(), 16), 1);
    // Four zero digits appended with the length raised by 2 still verify.
    EXPECT_EQ(ValueVerify(key.c_str(), (value + "0000").c_str(), data.c_str(), iv.c_str(), 34), 1);
    // Lower-case digits fail, so the comparison is on the text in the case libcrypto produced.
    EXPECT_EQ(ValueVerify(key.c_str(), lower.c_str(), data.c_str(), iv.c_str(), 32), 0);
    // Different data ("00") yields a different value and fails.
    EXPECT_EQ(ValueVerify(key.c_str(), value.c_str(), "00", iv.c_str(), 32), 0);
}

TEST(CryptbridgeVectors, RandomBytesFillTheBuffer) {
    Bytes first(64, 0);
    Bytes second(64, 0);
    GerRandomBytes(first.data(), 64);
    GerRandomBytes(second.data(), 64);
    // A buffer still all zero, or two equal 64-byte draws, would fail. By chance either has odds
    // near 2^-512, so a failure points to an unfilled buffer.
    EXPECT_NE(first, Bytes(64, 0));
    EXPECT_NE(first, second);
}

// An empty name gives an empty path, the way a case says there is no intermediate. Format 0 picks
// the .der file and any other format the .pem, so format 2 below still names real PEM files.
std::string certificate(const std::string& name, int32_t format) {
    return name.empty() ? "" : vectorPath(name + (format == 0 ? ".der" : ".pem"));
}

// The outcome texts are libcrypto's words for each finding, on both systems.
TEST(CryptbridgeVectors, ChainVerdictsAndTheirTexts) {
    if (runsUnderWine()) {
        GTEST_SKIP() << "Wine has no chain engine with an exclusive root";
    }
    struct Case {
        const char* name;
        const char* ca;
        const char* intermediate;
        const char* peer;
        int32_t result;
        const char* text;
    };
    // Each row holds the CA, intermediate and peer file names, then the expected result and
    // libcrypto's text for it.
    const Case cases[] = {
        {"CA, intermediate and peer", "root", "inter", "peer", 1, "ok"},
        {"peer issued by the CA, no intermediate", "root", "", "direct", 1, "ok"},
        {"the CA itself", "root", "", "root", 1, "ok"},
        {"wrong CA", "other", "inter", "peer", 0, "unable to get local issuer certificate"},
        {"intermediate left out", "root", "", "peer", 0, "unable to get local issuer certificate"},
        {"self-signed certificate posing as intermediate", "root", "other", "stranger", 0,
         "self-signed certificate in certificate chain"},
        {"expired peer", "root", "", "expired", 0, "certificate has expired"},
    };
    // Every case runs for DER (0) and PEM (1) files, which must give the same verdict and text.
    for (const int32_t format : {0, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format == 0 ? " (DER)" : " (PEM)"));
            // Sentinel: the export must set the text, "ok" on success.
            const char* text = "not reset";
            EXPECT_EQ(SslVerifyPeer(format, certificate(c.ca, format).c_str(),
                                    certificate(c.intermediate, format).c_str(), certificate(c.peer, format).c_str(),
                                    &text),
                      c.result);
            EXPECT_STREQ(text, c.text);
        }
    }
}

TEST(CryptbridgeVectors, UnreadableCertificatesGiveMinusOne) {
    // vectorFile("") is the folder itself, handed over below as a CA file to read.
    const std::string folder = vectorFile("").string();
    struct Case {
        const char* name;
        int32_t format;
        std::string ca, intermediate, peer;
    };
    const Case cases[] = {
        {"CA file missing", 1, vectorPath("missing.pem"), "", certificate("direct", 1)},
        {"a folder instead of a file", 0, folder, "", certificate("direct", 0)},
        {"damaged PEM", 1, certificate("root", 1), "", vectorPath("garbage.pem")},
        {"damaged DER", 0, certificate("root", 0), "", vectorPath("garbage.der")},
        {"PEM file read as DER", 0, certificate("root", 1), "", certificate("direct", 1)},
        {"DER file read as PEM", 1, certificate("root", 0), "", certificate("direct", 0)},
        {"unknown format", 2, certificate("root", 1), "", certificate("direct", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* text = "not reset";
        // -1 means nothing could be read or the format is unknown, unlike 0, which means the chain
        // was checked and refused. The text must be set to empty, not left as the sentinel.
        EXPECT_EQ(SslVerifyPeer(c.format, c.ca.c_str(), c.intermediate.c_str(), c.peer.c_str(), &text), -1);
        EXPECT_STREQ(text, "");
    }
}

}  // namespace
}  // namespace seal::test::crypt
