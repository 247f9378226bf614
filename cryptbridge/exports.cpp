// The ten C exports: argument checks, hexadecimal decoding and result shaping
// around the crypto provider. Every export runs its body inside guarded(), so
// nothing thrown inside (failures, bad_alloc) reaches a C caller.

#include "cryptbridge/cryptbridge.h"

#include "cryptbridge/cryptoprovider.h"
#include "cryptbridge/hextext.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace seal::crypt;

// Cipher texts of AESDecrypt are bounded; callers rely on the limit as a
// guard against decrypting arbitrarily large texts into memory.
constexpr std::size_t kAesDecryptMaxCipher = 2048;
constexpr std::size_t kValueDigestSize = 32;

// Library-owned results: one buffer per export and thread, so a pointer
// handed out stays valid until that export runs again on that thread, and
// threads never see each other's results.
thread_local std::string tlsSignature;
thread_local std::string tlsNohashSignature;
thread_local std::string tlsDecryptedHex;
thread_local std::string tlsAesPlain;
// RSADecrypt has no key argument; it uses the private key the thread last
// loaded for signing, the way a caller first selects its key and then works
// with it. Kept per thread so that threads cannot swap keys under each other.
thread_local std::unique_ptr<RsaKey> tlsDecryptionKey;

template <typename Body>
std::int32_t guarded(std::int32_t failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

void require(bool condition, const char* what) {
    if (!condition) {
        throw CryptoFailure(what);
    }
}

// Clears a result pointer first, so a failed call never leaves the caller
// holding a pointer it might take for this call's result.
template <typename T>
void resetOutput(T** out) {
    require(out != nullptr, "missing result pointer");
    *out = nullptr;
}

KeySource keySource(const char* keyData, std::int32_t length, std::int32_t reserved, std::int32_t inMemory) {
    require(keyData != nullptr, "missing key");
    if (inMemory == 0) {
        return {KeySource::Kind::File, keyData};
    }
    require(length >= 0 && reserved == 0, "bad key parameters");
    const std::size_t size = length == 0 ? std::strlen(keyData) : static_cast<std::size_t>(length);
    return {KeySource::Kind::Memory, std::string_view(keyData, size)};
}

std::int32_t rsaSign(const char* keyData, std::int32_t keyParam1, std::int32_t keyParam2, const char* dataHex,
                     std::int32_t keyInMemory, const char** signatureHex, bool hashed, std::string& buffer) {
    return guarded(0, [&]() -> std::int32_t {
        resetOutput(signatureHex);
        // Decoded before the key is touched: a malformed text fails without
        // any key work.
        const Bytes data = decodeHex(dataHex);
        const KeySource source = keySource(keyData, keyParam1, keyParam2, keyInMemory);
        CryptoProvider& provider = cryptoProvider();
        tlsDecryptionKey = provider.loadPrivateKey(source);
        const Bytes signature = hashed ? provider.signDigest(*tlsDecryptionKey, provider.sha256(data))
                                       : provider.signRaw(*tlsDecryptionKey, data);
        buffer = encodeHex(signature);
        *signatureHex = buffer.c_str();
        return 1;
    });
}

std::int32_t aesNoPadding(bool encrypt, const unsigned char* key, const unsigned char* iv, unsigned char* output,
                          const unsigned char* input, std::int32_t length) {
    return guarded(0, [&]() -> std::int32_t {
        require(key != nullptr && iv != nullptr && output != nullptr && input != nullptr && length >= 0,
                "bad arguments");
        const ByteView keyBytes(key, kAesKeySize);
        const ByteView ivBytes(iv, kAesBlockSize);
        const ByteView in(input, static_cast<std::size_t>(length));
        if (encrypt) {
            cryptoProvider().aesCbcEncryptNoPadding(keyBytes, ivBytes, in, output);
        } else {
            cryptoProvider().aesCbcDecryptNoPadding(keyBytes, ivBytes, in, output);
        }
        return 1;
    });
}

// Compares the whole text whatever the first difference, so the time taken
// does not tell a caller how many leading digits of a guess were right.
bool sameText(const std::string& actual, const char* expected) {
    if (std::strlen(expected) != actual.size()) {
        return false;
    }
    unsigned difference = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        difference |= static_cast<unsigned char>(actual[i]) ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

}  // namespace

extern "C" {

void CRYPTBRIDGE_CALL GerRandomBytes(unsigned char* Buffer, std::int32_t Count) {
    guarded(0, [&]() -> std::int32_t {
        if (Buffer == nullptr || Count <= 0) {
            return 0;
        }
        // Drawn into a scratch buffer so that a failing generator leaves the
        // caller's buffer as it was instead of partly filled.
        Bytes fresh(static_cast<std::size_t>(Count));
        cryptoProvider().randomBytes(fresh);
        std::copy(fresh.begin(), fresh.end(), Buffer);
        return 1;
    });
}

std::int32_t CRYPTBRIDGE_CALL AES256CBCNoPaddingEncrypt(const unsigned char* Key, const unsigned char* IV,
                                                        unsigned char* Output, const unsigned char* Input,
                                                        std::int32_t Length) {
    return aesNoPadding(true, Key, IV, Output, Input, Length);
}

std::int32_t CRYPTBRIDGE_CALL AES256CBCNoPaddingDecrypt(const unsigned char* Key, const unsigned char* IV,
                                                        unsigned char* Output, const unsigned char* Input,
                                                        std::int32_t Length) {
    return aesNoPadding(false, Key, IV, Output, Input, Length);
}

std::int32_t CRYPTBRIDGE_CALL AESDecrypt(const char* KeyHex, const char* IvHex, const char* CipherHex,
                                         const unsigned char** Plain, std::int32_t* PlainLength) {
    return guarded(0, [&]() -> std::int32_t {
        resetOutput(Plain);
        require(PlainLength != nullptr, "missing length pointer");
        *PlainLength = 0;
        const Bytes key = decodeHex(KeyHex);
        const Bytes iv = decodeHex(IvHex);
        const Bytes cipher = decodeHex(CipherHex);
        require(cipher.size() <= kAesDecryptMaxCipher, "cipher text too long");
        const Bytes plain = cryptoProvider().aesCbcDecryptPadded(key, iv, cipher);
        tlsAesPlain.assign(plain.begin(), plain.end());
        *Plain = reinterpret_cast<const unsigned char*>(tlsAesPlain.data());
        *PlainLength = static_cast<std::int32_t>(tlsAesPlain.size());
        return 1;
    });
}

std::int32_t CRYPTBRIDGE_CALL RSASign(const char* KeyData, std::int32_t KeyParam1, std::int32_t KeyParam2,
                                      const char* DataHex, std::int32_t KeyInMemory, const char** SignatureHex) {
    return rsaSign(KeyData, KeyParam1, KeyParam2, DataHex, KeyInMemory, SignatureHex, true, tlsSignature);
}

std::int32_t CRYPTBRIDGE_CALL RSANohashSign(const char* KeyData, std::int32_t KeyParam1, std::int32_t KeyParam2,
                                            const char* DataHex, std::int32_t KeyInMemory, const char** SignatureHex) {
    return rsaSign(KeyData, KeyParam1, KeyParam2, DataHex, KeyInMemory, SignatureHex, false, tlsNohashSignature);
}

std::int32_t CRYPTBRIDGE_CALL RSADecrypt(std::int32_t /*KeyParam1*/, std::int32_t /*KeyParam2*/, const char* DataHex,
                                         std::int32_t KeyInMemory, const char** PlainHex) {
    return guarded(0, [&]() -> std::int32_t {
        resetOutput(PlainHex);
        const Bytes cipher = decodeHex(DataHex);
        // Key-file mode would need a file name this export cannot take.
        require(KeyInMemory != 0, "no key file can be named");
        require(tlsDecryptionKey != nullptr, "no key loaded on this thread");
        const Bytes plain = cryptoProvider().decrypt(*tlsDecryptionKey, cipher);
        tlsDecryptedHex = encodeHex(plain);
        *PlainHex = tlsDecryptedHex.c_str();
        return 1;
    });
}

std::int32_t CRYPTBRIDGE_CALL SignVerify(std::int32_t KeyInMemory, const char* KeyData, const char* SignatureHex,
                                         const char* DataHex) {
    return guarded(0, [&]() -> std::int32_t {
        const Bytes signature = decodeHex(SignatureHex);
        const Bytes data = decodeHex(DataHex);
        CryptoProvider& provider = cryptoProvider();
        const auto key = provider.loadVerifyKey(keySource(KeyData, 0, 0, KeyInMemory));
        return provider.verifyDigest(*key, provider.sha256(data), signature) ? 1 : 0;
    });
}

std::int32_t CRYPTBRIDGE_CALL ValueVerify(const char* KeyHex, const char* ExpectedHex, const char* DataHex,
                                          const char* IvHex, std::int32_t Size) {
    return guarded(0, [&]() -> std::int32_t {
        // Size 0 would compare nothing and accept any data.
        require(ExpectedHex != nullptr && Size >= 1, "bad arguments");
        const auto size = static_cast<std::size_t>(Size);
        const Bytes data = decodeHex(DataHex);
        const Bytes key = decodeHex(KeyHex);
        const Bytes iv = decodeHex(IvHex);
        // Checked before the buffer is made, so a huge Size with a short
        // expected text costs nothing.
        if (std::strlen(ExpectedHex) != 2 * size) {
            return 0;
        }
        CryptoProvider& provider = cryptoProvider();
        const Sha256Digest digest = provider.sha256(data);
        Bytes value(std::max(size, kValueDigestSize), 0);
        provider.aesCbcEncryptNoPadding(key, iv, digest, value.data());
        return sameText(encodeHex(ByteView(value).first(size)), ExpectedHex) ? 1 : 0;
    });
}

std::int32_t CRYPTBRIDGE_CALL SslVerifyPeer(std::int32_t Format, const char* CaFile, const char* IntermediateFile,
                                            const char* PeerFile, const char** ErrorText) {
    return guarded(-1, [&]() -> std::int32_t {
        require(ErrorText != nullptr, "missing error text pointer");
        *ErrorText = "";
        require(CaFile != nullptr && IntermediateFile != nullptr && PeerFile != nullptr, "missing file name");
        require(Format == 0 || Format == 1, "unknown certificate format");
        const ChainVerdict verdict = cryptoProvider().verifyChain(
            {Format == 0 ? CertFormat::Der : CertFormat::Pem, CaFile, IntermediateFile, PeerFile});
        *ErrorText = verdict.text;
        return verdict.verified ? 1 : 0;
    });
}

}  // extern "C"
