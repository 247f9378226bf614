#pragma once

#include "cryptbridge/cryptoprovider.h"

namespace seal::crypt {

// CryptoProvider over OpenSSL 3 libcrypto: EVP ciphers, digests and keys,
// RAND_bytes and the X509 store. Stateless; every call builds and frees its
// own contexts, so one instance serves all threads.
class OpenSslProvider final : public CryptoProvider {
public:
    void randomBytes(std::span<std::uint8_t> out) override;

    void aesCbcEncryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) override;
    void aesCbcDecryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) override;
    Bytes aesCbcDecryptPadded(ByteView key, ByteView iv, ByteView cipher) override;

    Sha256Digest sha256(ByteView data) override;

    std::unique_ptr<RsaKey> loadPrivateKey(const KeySource& source) override;
    std::unique_ptr<RsaKey> loadVerifyKey(const KeySource& source) override;

    Bytes signDigest(const RsaKey& key, const Sha256Digest& digest) override;
    Bytes signRaw(const RsaKey& key, ByteView data) override;
    bool verifyDigest(const RsaKey& key, const Sha256Digest& digest, ByteView signature) override;
    Bytes decrypt(const RsaKey& key, ByteView cipher) override;

    ChainVerdict verifyChain(const ChainFiles& files) override;
};

}  // namespace seal::crypt
