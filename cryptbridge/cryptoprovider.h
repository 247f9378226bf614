#pragma once

// The cryptographic operations the exports are built from. The exports decode
// and check their arguments and shape results; everything that touches key
// material or cipher state happens behind this interface, so the C boundary
// stays free of crypto-library types.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace seal::crypt {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Sha256Digest = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kAesBlockSize = 16;

// Every failure inside the library; the exports turn it into their failure code.
class CryptoFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a key comes from: its PEM text in memory, or the name of a file holding it.
struct KeySource {
    enum class Kind { Memory, File };
    Kind kind;
    std::string_view text;  // the PEM text, or the file name
};

// A loaded RSA key. Only the provider that loaded it can use it.
class RsaKey {
public:
    virtual ~RsaKey() = default;
};

enum class CertFormat { Der, Pem };

struct ChainFiles {
    CertFormat format;
    std::string caFile;
    std::string intermediateFile;  // empty: the peer is issued by the CA itself
    std::string peerFile;
};

struct ChainVerdict {
    bool verified;
    const char* text;  // static description of the outcome, owned by the provider
};

// All methods throw CryptoFailure when they cannot do their work.
class CryptoProvider {
public:
    virtual ~CryptoProvider() = default;

    virtual void randomBytes(std::span<std::uint8_t> out) = 0;

    // AES-256-CBC over whole blocks, no padding; out receives exactly in.size() bytes.
    virtual void aesCbcEncryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) = 0;
    virtual void aesCbcDecryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) = 0;
    // AES-256-CBC with PKCS #7 padding removed after decryption.
    virtual Bytes aesCbcDecryptPadded(ByteView key, ByteView iv, ByteView cipher) = 0;

    virtual Sha256Digest sha256(ByteView data) = 0;

    virtual std::unique_ptr<RsaKey> loadPrivateKey(const KeySource& source) = 0;
    // Accepts a public key, a private key or a certificate.
    virtual std::unique_ptr<RsaKey> loadVerifyKey(const KeySource& source) = 0;

    // PKCS #1 v1.5 signature with the SHA-256 digest identifier.
    virtual Bytes signDigest(const RsaKey& key, const Sha256Digest& digest) = 0;
    // PKCS #1 v1.5 block type 1 around the raw bytes, no digest identifier.
    virtual Bytes signRaw(const RsaKey& key, ByteView data) = 0;
    virtual bool verifyDigest(const RsaKey& key, const Sha256Digest& digest, ByteView signature) = 0;
    // PKCS #1 v1.5 encryption padding.
    virtual Bytes decrypt(const RsaKey& key, ByteView cipher) = 0;

    virtual ChainVerdict verifyChain(const ChainFiles& files) = 0;
};

// The process-wide provider; it holds no mutable state, so threads share it.
CryptoProvider& cryptoProvider();

}  // namespace seal::crypt
