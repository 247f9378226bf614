// Bad arguments at the C boundary: every export answers with its failure
// code and none crashes. Each row changes one argument of an otherwise good
// call, so the failure can only come from that argument.

#include "cryptbridge/cryptbridge.h"
#include "tests/cryptbridge/testcrypto.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace seal::test::crypt {
namespace {

// One bad call and its expected result: 0 for most exports, -1 for SslVerifyPeer. The name goes
// into the trace so a failing row is identified.
struct Row {
    const char* name;
    std::function<int32_t()> call;
    int32_t failure;
};

TEST(CryptbridgeBadInput, EveryExportAnswersWithItsFailureCode) {
    // The directory holds the CA file. The missing path lies inside it but is never written, so it
    // never exists.
    TempDir dir;
    const KeyPtr key = makeRsaKey(1024);
    const std::string pem = privateKeyPem(key.get());
    const std::string pub = publicKeyPem(key.get());
    const std::string missing = (dir.path() / "missing.pem").string();
    const KeyPtr caKey = makeEcKey();
    // A self-signed EC root, used as both CA and peer, so the good SslVerifyPeer call verifies the
    // certificate against itself.
    const CertPtr ca = makeCertificate({"Root", caKey.get(), nullptr, nullptr, true});
    const std::string caFile = dir.write("ca.pem", certificatePem(ca.get())).string();

    const Bytes key32(32, 0x11);
    const Bytes iv16(16, 0x22);
    const std::string keyHex = toHex(key32);
    const std::string ivHex = toHex(iv16);
    // The padded encryption of "plain" under key32 and iv16, so the good AESDecrypt call succeeds.
    const std::string cipherHex = toHex(aesCbcEncryptPadded(key32, iv16, toBytes("plain")));
    // Two blocks each, a valid length for the no-padding pair.
    unsigned char out[32] = {};
    const unsigned char in[32] = {};
    const unsigned char* plain = nullptr;
    int32_t plainLength = 0;
    const char* text = nullptr;

    // The good calls the rows start from; each must succeed as it stands.
    const char* signature = nullptr;
    // The returned signature is copied into a string that the SignVerify rows use unchanged.
    ASSERT_EQ(RSASign(pem.c_str(), 0, 0, "00", 1, &signature), 1);
    const std::string signatureHex = signature;
    const std::string valueDataHex = "00";
    ASSERT_EQ(AES256CBCNoPaddingEncrypt(key32.data(), iv16.data(), out, in, 32), 1);
    ASSERT_EQ(AESDecrypt(keyHex.c_str(), ivHex.c_str(), cipherHex.c_str(), &plain, &plainLength), 1);
    ASSERT_EQ(SignVerify(1, pub.c_str(), signatureHex.c_str(), "00"), 1);
    // The good call passes an empty intermediate, so the null-intermediate row differs from it
    // only by null.
    ASSERT_EQ(SslVerifyPeer(1, caFile.c_str(), "", caFile.c_str(), &text), 1);

    // Rows are grouped by export. The odd rows leave a single hex digit over, the non-hex rows
    // keep an even length with one bad character, and INT32_MAX asks ValueVerify to compare far
    // beyond the 32-byte digest.
    const Row rows[] = {
        {"GerRandomBytes null buffer",
         [&] {
             // GerRandomBytes returns nothing, so the row returns 0 only to show that the call
             // came back.
             GerRandomBytes(nullptr, 16);
             return 0;
         },
         0},
        {"GerRandomBytes negative count leaves the buffer",
         [&] {
             // The buffer is preset so a negative or zero count can be seen to leave it unchanged;
             // any change returns 1 and fails the row.
             unsigned char buffer[4] = {1, 2, 3, 4};
             GerRandomBytes(buffer, -4);
             GerRandomBytes(buffer, 0);
             return buffer[0] == 1 && buffer[3] == 4 ? 0 : 1;
         },
         0},

        {"Encrypt null key", [&] { return AES256CBCNoPaddingEncrypt(nullptr, iv16.data(), out, in, 32); }, 0},
        {"Encrypt null IV", [&] { return AES256CBCNoPaddingEncrypt(key32.data(), nullptr, out, in, 32); }, 0},
        {"Encrypt null output", [&] { return AES256CBCNoPaddingEncrypt(key32.data(), iv16.data(), nullptr, in, 32); },
         0},
        {"Encrypt null input", [&] { return AES256CBCNoPaddingEncrypt(key32.data(), iv16.data(), out, nullptr, 32); },
         0},
        {"Encrypt negative length", [&] { return AES256CBCNoPaddingEncrypt(key32.data(), iv16.data(), out, in, -16); },
         0},
        {"Decrypt null key", [&] { return AES256CBCNoPaddingDecrypt(nullptr, iv16.data(), out, in, 32); }, 0},
        {"Decrypt null output", [&] { return AES256CBCNoPaddingDecrypt(key32.data(), iv16.data(), nullptr, in, 32); },
         0},
        {"Decrypt negative length", [&] { return AES256CBCNoPaddingDecrypt(key32.data(), iv16.data(), out, in, -16); },
         0},

        {"AESDecrypt null key",
         [&] { return AESDecrypt(nullptr, ivHex.c_str(), cipherHex.c_str(), &plain, &plainLength); }, 0},
        {"AESDecrypt null cipher",
         [&] { return AESDecrypt(keyHex.c_str(), ivHex.c_str(), nullptr, &plain, &plainLength); }, 0},
        {"AESDecrypt null plain pointer",
         [&] { return AESDecrypt(keyHex.c_str(), ivHex.c_str(), cipherHex.c_str(), nullptr, &plainLength); }, 0},
        {"AESDecrypt null length pointer",
         [&] { return AESDecrypt(keyHex.c_str(), ivHex.c_str(), cipherHex.c_str(), &plain, nullptr); }, 0},
        {"AESDecrypt odd key",
         [&] { return AESDecrypt((keyHex + "0").c_str(), ivHex.c_str(), cipherHex.c_str(), &plain, &plainLength); }, 0},
        {"AESDecrypt non-hex IV",
         [&] {
             // Replacing the first digit with G keeps the length even, so only the non-hex
             // character is at fault.
             return AESDecrypt(keyHex.c_str(), ("G" + ivHex.substr(1)).c_str(), cipherHex.c_str(), &plain,
                               &plainLength);
         },
         0},
        {"AESDecrypt blank inside cipher",
         [&] {
             // Blanks around the text are accepted, so this space sits after the first byte to
             // test a blank inside it.
             return AESDecrypt(keyHex.c_str(), ivHex.c_str(),
                               (cipherHex.substr(0, 2) + " " + cipherHex.substr(2)).c_str(), &plain, &plainLength);
         },
         0},

        {"RSASign null key", [&] { return RSASign(nullptr, 0, 0, "00", 1, &text); }, 0},
        {"RSASign null data", [&] { return RSASign(pem.c_str(), 0, 0, nullptr, 1, &text); }, 0},
        {"RSASign null result pointer", [&] { return RSASign(pem.c_str(), 0, 0, "00", 1, nullptr); }, 0},
        {"RSASign odd data", [&] { return RSASign(pem.c_str(), 0, 0, "000", 1, &text); }, 0},
        {"RSASign non-hex data", [&] { return RSASign(pem.c_str(), 0, 0, "0x", 1, &text); }, 0},
        {"RSASign negative key length", [&] { return RSASign(pem.c_str(), -5, 0, "00", 1, &text); }, 0},
        {"RSASign missing key file", [&] { return RSASign(missing.c_str(), 0, 0, "00", 0, &text); }, 0},
        {"RSANohashSign null key", [&] { return RSANohashSign(nullptr, 0, 0, "00", 1, &text); }, 0},
        {"RSANohashSign null result pointer", [&] { return RSANohashSign(pem.c_str(), 0, 0, "00", 1, nullptr); }, 0},
        {"RSANohashSign odd data", [&] { return RSANohashSign(pem.c_str(), 0, 0, " 0 ", 1, &text); }, 0},
        {"RSANohashSign non-hex data", [&] { return RSANohashSign(pem.c_str(), 0, 0, "zz", 1, &text); }, 0},
        {"RSANohashSign missing key file", [&] { return RSANohashSign(missing.c_str(), 0, 0, "00", 0, &text); }, 0},

        {"RSADecrypt null data", [&] { return RSADecrypt(0, 0, nullptr, 1, &text); }, 0},
        {"RSADecrypt null result pointer", [&] { return RSADecrypt(0, 0, "00", 1, nullptr); }, 0},
        {"RSADecrypt odd data", [&] { return RSADecrypt(0, 0, "0", 1, &text); }, 0},
        {"RSADecrypt non-hex data", [&] { return RSADecrypt(0, 0, "-1", 1, &text); }, 0},

        {"SignVerify null key", [&] { return SignVerify(1, nullptr, signatureHex.c_str(), "00"); }, 0},
        {"SignVerify null signature", [&] { return SignVerify(1, pub.c_str(), nullptr, "00"); }, 0},
        {"SignVerify null data", [&] { return SignVerify(1, pub.c_str(), signatureHex.c_str(), nullptr); }, 0},
        {"SignVerify odd signature", [&] { return SignVerify(1, pub.c_str(), (signatureHex + "0").c_str(), "00"); }, 0},
        {"SignVerify non-hex data", [&] { return SignVerify(1, pub.c_str(), signatureHex.c_str(), "0g"); }, 0},
        {"SignVerify missing key file", [&] { return SignVerify(0, missing.c_str(), signatureHex.c_str(), "00"); }, 0},

        {"ValueVerify null key", [&] { return ValueVerify(nullptr, "00", valueDataHex.c_str(), ivHex.c_str(), 1); }, 0},
        {"ValueVerify null expected",
         [&] { return ValueVerify(keyHex.c_str(), nullptr, valueDataHex.c_str(), ivHex.c_str(), 1); }, 0},
        {"ValueVerify null data", [&] { return ValueVerify(keyHex.c_str(), "00", nullptr, ivHex.c_str(), 1); }, 0},
        {"ValueVerify null IV", [&] { return ValueVerify(keyHex.c_str(), "00", valueDataHex.c_str(), nullptr, 1); }, 0},
        {"ValueVerify negative size",
         [&] { return ValueVerify(keyHex.c_str(), "", valueDataHex.c_str(), ivHex.c_str(), -1); }, 0},
        {"ValueVerify odd data", [&] { return ValueVerify(keyHex.c_str(), "00", "000", ivHex.c_str(), 1); }, 0},
        {"ValueVerify non-hex key",
         [&] { return ValueVerify(("X" + keyHex.substr(1)).c_str(), "00", valueDataHex.c_str(), ivHex.c_str(), 1); },
         0},
        {"ValueVerify huge size",
         [&] { return ValueVerify(keyHex.c_str(), "00", valueDataHex.c_str(), ivHex.c_str(), INT32_MAX); }, 0},

        {"SslVerifyPeer null CA", [&] { return SslVerifyPeer(1, nullptr, "", caFile.c_str(), &text); }, -1},
        {"SslVerifyPeer null intermediate",
         [&] { return SslVerifyPeer(1, caFile.c_str(), nullptr, caFile.c_str(), &text); }, -1},
        {"SslVerifyPeer null peer", [&] { return SslVerifyPeer(1, caFile.c_str(), "", nullptr, &text); }, -1},
        {"SslVerifyPeer null error text", [&] { return SslVerifyPeer(1, caFile.c_str(), "", caFile.c_str(), nullptr); },
         -1},
        {"SslVerifyPeer negative format", [&] { return SslVerifyPeer(-1, caFile.c_str(), "", caFile.c_str(), &text); },
         -1},
        {"SslVerifyPeer missing peer file",
         [&] { return SslVerifyPeer(1, caFile.c_str(), "", missing.c_str(), &text); }, -1},
    };
    // Rows share out, plain, plainLength and text; only each call's return value is checked, not
    // what earlier rows left in those outputs.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.failure);
    }
}

}  // namespace
}  // namespace seal::test::crypt
