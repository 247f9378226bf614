// RSA exports: signatures checked by the openssl command line and by
// SignVerify, raw signatures, decryption and the key sources.

#include "cryptbridge/cryptbridge.h"
#include "tests/cryptbridge/testcrypto.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace seal::test::crypt {
namespace {

struct TextResult {
    int32_t result;
    std::string text;
};

TextResult sign(decltype(&RSASign) fn, const std::string& keyData, int32_t param1, int32_t param2,
                const std::string& dataHex, int32_t inMemory) {
    const char* signature = "not reset";
    const int32_t result = fn(keyData.c_str(), param1, param2, dataHex.c_str(), inMemory, &signature);
    if (result != 1) {
        EXPECT_EQ(signature, nullptr);
        return {result, {}};
    }
    return {result, signature};
}

TextResult decrypt(const std::string& dataHex, int32_t inMemory) {
    const char* plain = "not reset";
    const int32_t result = RSADecrypt(0, 0, dataHex.c_str(), inMemory, &plain);
    if (result != 1) {
        EXPECT_EQ(plain, nullptr);
        return {result, {}};
    }
    return {result, plain};
}

bool opensslCommandAvailable() { return std::system("openssl version >/dev/null 2>&1") == 0; }

class CryptbridgeRsa : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        key_ = makeRsaKey(2048);
        otherKey_ = makeRsaKey(1024);
        privatePem_ = privateKeyPem(key_.get());
        publicPem_ = publicKeyPem(key_.get());
        privateFile_ = dir_->write("private.pem", privatePem_).string();
        publicFile_ = dir_->write("public.pem", publicPem_).string();
    }
    static void TearDownTestSuite() {
        key_.reset();
        otherKey_.reset();
        dir_.reset();
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline KeyPtr key_;
    static inline KeyPtr otherKey_;
    static inline std::string privatePem_;
    static inline std::string publicPem_;
    static inline std::string privateFile_;
    static inline std::string publicFile_;
};

const Bytes kMessage = toBytes("Invoice 0001;2024-03-01;total 12.40");

// Each way of handing over the private key must give the same standard
// signature, which the openssl command line and SignVerify both accept.
TEST_F(CryptbridgeRsa, SignatureIsStandardSha256WithRsa) {
    if (!opensslCommandAvailable()) {
        GTEST_SKIP() << "the openssl command is not installed";
    }
    const std::string withTrailer = privatePem_ + "trailing bytes the length leaves out";
    struct Case {
        const char* name;
        std::string keyData;
        int32_t param1;
        int32_t inMemory;
    };
    const Case cases[] = {
        {"PKCS #8 text up to its zero", privatePem_, 0, 1},
        {"traditional RSA text", traditionalPrivateKeyPem(key_.get()), 0, 1},
        {"text with an explicit length", withTrailer, static_cast<int32_t>(privatePem_.size()), 1},
        {"key file", privateFile_, 0, 0},
    };
    const auto dataFile = dir_->write("data.bin", std::string(kMessage.begin(), kMessage.end()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextResult got = sign(RSASign, c.keyData, c.param1, 0, toHex(kMessage), c.inMemory);
        ASSERT_EQ(got.result, 1);
        ASSERT_EQ(got.text.size(), 512u);
        EXPECT_EQ(got.text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        const Bytes signature = fromHex(got.text);
        const auto signatureFile = dir_->write("sig.bin", std::string(signature.begin(), signature.end()));
        const std::string command = "openssl dgst -sha256 -verify '" + publicFile_ + "' -signature '" +
                                    signatureFile.string() + "' '" + dataFile.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(SignVerify(1, publicPem_.c_str(), got.text.c_str(), toHex(kMessage).c_str()), 1);
    }
}

TEST_F(CryptbridgeRsa, SignVerifyTakesAnyFormOfTheKeyAndRejectsChanges) {
    const std::string signatureHex = sign(RSASign, privatePem_, 0, 0, toHex(kMessage), 1).text;
    ASSERT_FALSE(signatureHex.empty());
    const auto cert = makeCertificate({"Signer", key_.get()});
    Bytes changedMessage = kMessage;
    changedMessage.back() ^= 0x01;
    std::string changedSignature = signatureHex;
    changedSignature[10] = changedSignature[10] == '0' ? '1' : '0';

    struct KeyForm {
        const char* name;
        std::string keyData;
        int32_t inMemory;
    };
    const KeyForm forms[] = {
        {"public key", publicPem_, 1},       {"RSA public key", rsaPublicKeyPem(key_.get()), 1},
        {"private key", privatePem_, 1},     {"certificate", certificatePem(cert.get()), 1},
        {"public key file", publicFile_, 0},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const char* key = form.keyData.c_str();
        EXPECT_EQ(SignVerify(form.inMemory, key, signatureHex.c_str(), toHex(kMessage).c_str()), 1);
        EXPECT_EQ(SignVerify(form.inMemory, key, signatureHex.c_str(), toHex(changedMessage).c_str()), 0);
        EXPECT_EQ(SignVerify(form.inMemory, key, changedSignature.c_str(), toHex(kMessage).c_str()), 0);
        EXPECT_EQ(SignVerify(form.inMemory, key, signatureHex.substr(2).c_str(), toHex(kMessage).c_str()), 0);
    }
    EXPECT_EQ(SignVerify(1, publicKeyPem(otherKey_.get()).c_str(), signatureHex.c_str(), toHex(kMessage).c_str()), 0);
}

TEST_F(CryptbridgeRsa, NohashSignaturePadsTheBytesThemselves) {
    // PKCS #1 v1.5 padding needs 11 bytes of a 256-byte modulus.
    for (const std::size_t size : {0u, 1u, 32u, 245u}) {
        SCOPED_TRACE(size);
        const Bytes data(size, 0x5A);
        const TextResult got = sign(RSANohashSign, privatePem_, 0, 0, toHex(data), 1);
        ASSERT_EQ(got.result, 1);
        EXPECT_EQ(rsaRecover(key_.get(), fromHex(got.text)), data);
    }
    EXPECT_EQ(sign(RSANohashSign, privatePem_, 0, 0, toHex(Bytes(246, 0x5A)), 1).result, 0);
}

TEST_F(CryptbridgeRsa, KeysThatCannotSignAreRefused) {
    const auto ecKey = makeEcKey();
    struct Case {
        const char* name;
        std::string keyData;
        int32_t param1;
        int32_t param2;
        int32_t inMemory;
    };
    const Case cases[] = {
        {"length cuts the text short", privatePem_, 100, 0, 1},
        {"negative length", privatePem_, -1, 0, 1},
        {"reserved parameter set", privatePem_, 0, 1, 1},
        {"public key only", publicPem_, 0, 0, 1},
        {"not RSA", privateKeyPem(ecKey.get()), 0, 0, 1},
        {"passphrase protected", encryptedPrivateKeyPem(key_.get(), "secret"), 0, 0, 1},
        {"not a key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", 0, 0, 1},
        {"key file missing", (dir_->path() / "missing.pem").string(), 0, 0, 0},
        {"key text given as a file name", privatePem_, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(RSASign, c.keyData, c.param1, c.param2, toHex(kMessage), c.inMemory).result, 0);
        EXPECT_EQ(sign(RSANohashSign, c.keyData, c.param1, c.param2, toHex(kMessage), c.inMemory).result, 0);
    }
}

// RSADecrypt uses the key the thread last loaded for signing.
TEST_F(CryptbridgeRsa, DecryptsWithTheKeyLastLoadedOnThisThread) {
    const Bytes secret = toBytes("AES key of a Z report upload");
    ASSERT_EQ(sign(RSASign, privatePem_, 0, 0, "00", 1).result, 1);
    const TextResult got = decrypt(toHex(rsaEncrypt(key_.get(), secret)), 1);
    ASSERT_EQ(got.result, 1);
    EXPECT_EQ(got.text, toHex(secret));

    // A raw signature loads its key too.
    ASSERT_EQ(sign(RSANohashSign, privateKeyPem(otherKey_.get()), 0, 0, "00", 1).result, 1);
    EXPECT_EQ(decrypt(toHex(rsaEncrypt(otherKey_.get(), secret)), 1).text, toHex(secret));

    EXPECT_EQ(decrypt(toHex(rsaEncrypt(otherKey_.get(), secret)), 0).result, 0) << "key-file mode names no file";

    int32_t otherThreadResult = -1;
    std::thread([&] { otherThreadResult = decrypt(toHex(rsaEncrypt(key_.get(), secret)), 1).result; }).join();
    EXPECT_EQ(otherThreadResult, 0) << "a thread that loaded no key cannot decrypt";
}

// Returned texts are per thread: another thread's call must not overwrite them.
TEST_F(CryptbridgeRsa, ReturnedTextStaysUntilTheSameThreadCallsAgain) {
    const char* mine = nullptr;
    ASSERT_EQ(RSASign(privatePem_.c_str(), 0, 0, "01", 1, &mine), 1);
    const std::string copy = mine;
    std::thread([&] {
        const char* theirs = nullptr;
        EXPECT_EQ(RSASign(privatePem_.c_str(), 0, 0, "02", 1, &theirs), 1);
        EXPECT_NE(std::string(theirs), copy);
    }).join();
    const char* nohash = nullptr;
    ASSERT_EQ(RSANohashSign(privatePem_.c_str(), 0, 0, "03", 1, &nohash), 1);
    EXPECT_EQ(std::string(mine), copy);
}

}  // namespace
}  // namespace seal::test::crypt
