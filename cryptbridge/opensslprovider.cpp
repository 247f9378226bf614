#include "cryptbridge/opensslprovider.h"

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace seal::crypt {
namespace {

template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};

using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, FreeWith<EVP_CIPHER_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, FreeWith<BIO_free_all>>;
using DecoderCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX_free>>;
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;
using StorePtr = std::unique_ptr<X509_STORE, FreeWith<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, FreeWith<X509_STORE_CTX_free>>;

struct CertStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
using CertStackPtr = std::unique_ptr<STACK_OF(X509), CertStackFree>;

// A DER certificate is read from the head of its file only, so a huge or
// endless file (a device node, a wrong path) cannot exhaust memory.
constexpr std::size_t kDerReadLimit = 8192;

// Errors raised inside one call are dropped when it ends, so they neither pile
// up in the thread's OpenSSL error queue nor show up in a host program that
// uses OpenSSL itself; errors the host had queued before stay as they were.
class ErrorQueueScope {
public:
    ErrorQueueScope() { ERR_set_mark(); }
    ~ErrorQueueScope() { ERR_pop_to_mark(); }
    ErrorQueueScope(const ErrorQueueScope&) = delete;
    ErrorQueueScope& operator=(const ErrorQueueScope&) = delete;
};

void require(bool condition, const char* what) {
    if (!condition) {
        throw CryptoFailure(what);
    }
}

int checkedLength(std::size_t size) {
    require(size <= static_cast<std::size_t>(INT_MAX), "input too long");
    return static_cast<int>(size);
}

// OpenSSL treats a null input pointer as an error even for zero bytes.
const std::uint8_t* dataOf(ByteView bytes) {
    static const std::uint8_t kNothing = 0;
    return bytes.empty() ? &kNothing : bytes.data();
}

class OpenSslKey final : public RsaKey {
public:
    explicit OpenSslKey(PkeyPtr key) : key_(std::move(key)) {}
    EVP_PKEY* get() const { return key_.get(); }

private:
    PkeyPtr key_;
};

EVP_PKEY* pkeyOf(const RsaKey& key) {
    const auto* own = dynamic_cast<const OpenSslKey*>(&key);
    require(own != nullptr, "key of another provider");
    return own->get();
}

// A library must never stop to ask for a passphrase on somebody's terminal.
int refusePassphrase(char*, int, int, void*) { return -1; }

// Key, certificate and peer files are read only when they are regular files.
// The open itself does not wait (a FIFO with no writer would block it for
// ever), and what it opened is checked before a byte is read: a FIFO, a
// device or a folder named as a key file fails the call instead of hanging it.
BioPtr openRegularFile(const std::string& file, const char* what) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    require(fd >= 0, what);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw CryptoFailure(std::string(what) + ": not a regular file");
    }
    BIO* bio = BIO_new_fd(fd, BIO_CLOSE);
    if (bio == nullptr) {
        ::close(fd);
    }
    require(bio != nullptr, what);
    return BioPtr(bio);
}

BioPtr openKeyText(const KeySource& source) {
    if (source.kind == KeySource::Kind::File) {
        return openRegularFile(std::string(source.text), "cannot open the key");
    }
    BIO* bio = BIO_new_mem_buf(source.text.data(), checkedLength(source.text.size()));
    require(bio != nullptr, "cannot open the key");
    return BioPtr(bio);
}

// selection 0 takes whatever key parts the text holds.
PkeyPtr decodeRsaKey(const KeySource& source, int selection) {
    BioPtr bio = openKeyText(source);
    EVP_PKEY* key = nullptr;
    DecoderCtxPtr decoder(OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA", selection, nullptr, nullptr));
    require(decoder != nullptr, "no key decoder");
    OSSL_DECODER_CTX_set_pem_password_cb(decoder.get(), refusePassphrase, nullptr);
    if (OSSL_DECODER_from_bio(decoder.get(), bio.get()) != 1) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return PkeyPtr(key);
}

PkeyPtr certificateKey(const KeySource& source) {
    BioPtr bio = openKeyText(source);
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, refusePassphrase, nullptr));
    if (cert == nullptr) {
        return nullptr;
    }
    PkeyPtr key(X509_get_pubkey(cert.get()));
    if (key == nullptr || EVP_PKEY_is_a(key.get(), "RSA") != 1) {
        return nullptr;
    }
    return key;
}

PkeyCtxPtr rsaContext(const RsaKey& key) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkeyOf(key), nullptr));
    require(ctx != nullptr, "no key context");
    return ctx;
}

void usePkcs1(EVP_PKEY_CTX* ctx, const EVP_MD* digest) {
    require(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1, "padding refused");
    if (digest != nullptr) {
        require(EVP_PKEY_CTX_set_signature_md(ctx, digest) == 1, "digest refused");
    }
}

// digest null: the input is padded and signed as it is.
Bytes pkcs1Sign(const RsaKey& key, ByteView input, const EVP_MD* digest) {
    PkeyCtxPtr ctx = rsaContext(key);
    require(EVP_PKEY_sign_init(ctx.get()) == 1, "cannot sign with this key");
    usePkcs1(ctx.get(), digest);
    std::size_t length = 0;
    require(EVP_PKEY_sign(ctx.get(), nullptr, &length, dataOf(input), input.size()) == 1, "cannot sign");
    Bytes signature(length);
    require(EVP_PKEY_sign(ctx.get(), signature.data(), &length, dataOf(input), input.size()) == 1, "cannot sign");
    signature.resize(length);
    return signature;
}

void requireAesKey(ByteView key, ByteView iv) {
    require(key.size() == kAesKeySize, "AES key must be 32 bytes");
    require(iv.size() == kAesBlockSize, "AES IV must be 16 bytes");
}

CipherCtxPtr aesCbcContext(ByteView key, ByteView iv, bool encrypt, bool padding) {
    requireAesKey(key, iv);
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    require(ctx != nullptr, "no cipher context");
    require(EVP_CipherInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), encrypt ? 1 : 0, nullptr) == 1,
            "cipher refused");
    require(EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) == 1, "padding refused");
    return ctx;
}

void aesCbcNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out, bool encrypt) {
    ErrorQueueScope errors;
    CipherCtxPtr ctx = aesCbcContext(key, iv, encrypt, false);
    // Checked before the cipher runs: with a partial block OpenSSL would
    // still write the whole blocks and then fail.
    require(in.size() % kAesBlockSize == 0, "not a whole number of blocks");
    if (in.empty()) {
        return;
    }
    int written = 0;
    require(EVP_CipherUpdate(ctx.get(), out, &written, in.data(), checkedLength(in.size())) == 1, "cipher failed");
    int tail = 0;
    require(EVP_CipherFinal_ex(ctx.get(), out + written, &tail) == 1, "cipher failed");
    require(static_cast<std::size_t>(written + tail) == in.size(), "cipher length mismatch");
}

X509Ptr readDerCertificate(const std::string& file) {
    BioPtr bio = openRegularFile(file, "cannot open certificate");
    std::string bytes(kDerReadLimit, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const int got = BIO_read(bio.get(), bytes.data() + filled, static_cast<int>(bytes.size() - filled));
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    const auto* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
    return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(filled)));
}

X509Ptr readPemCertificate(const std::string& file) {
    BioPtr bio = openRegularFile(file, "cannot open certificate");
    return X509Ptr(PEM_read_bio_X509(bio.get(), nullptr, refusePassphrase, nullptr));
}

X509Ptr loadCertificate(CertFormat format, const std::string& file) {
    X509Ptr cert = format == CertFormat::Der ? readDerCertificate(file) : readPemCertificate(file);
    require(cert != nullptr, "not a certificate");
    return cert;
}

}  // namespace

void OpenSslProvider::randomBytes(std::span<std::uint8_t> out) {
    ErrorQueueScope errors;
    require(RAND_bytes(out.data(), checkedLength(out.size())) == 1, "no random bytes");
}

void OpenSslProvider::aesCbcEncryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) {
    aesCbcNoPadding(key, iv, in, out, true);
}

void OpenSslProvider::aesCbcDecryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) {
    aesCbcNoPadding(key, iv, in, out, false);
}

Bytes OpenSslProvider::aesCbcDecryptPadded(ByteView key, ByteView iv, ByteView cipher) {
    ErrorQueueScope errors;
    CipherCtxPtr ctx = aesCbcContext(key, iv, false, true);
    Bytes plain(cipher.size() + kAesBlockSize);
    int written = 0;
    require(EVP_DecryptUpdate(ctx.get(), plain.data(), &written, dataOf(cipher), checkedLength(cipher.size())) == 1,
            "cipher failed");
    int tail = 0;
    // Final checks the padding; a wrong key or a damaged text fails here.
    require(EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &tail) == 1, "bad padding");
    plain.resize(static_cast<std::size_t>(written + tail));
    return plain;
}

Sha256Digest OpenSslProvider::sha256(ByteView data) {
    ErrorQueueScope errors;
    Sha256Digest digest{};
    unsigned int length = 0;
    require(EVP_Digest(dataOf(data), data.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1 &&
                length == digest.size(),
            "digest failed");
    return digest;
}

std::unique_ptr<RsaKey> OpenSslProvider::loadPrivateKey(const KeySource& source) {
    ErrorQueueScope errors;
    PkeyPtr key = decodeRsaKey(source, EVP_PKEY_KEYPAIR);
    require(key != nullptr, "no RSA private key");
    return std::make_unique<OpenSslKey>(std::move(key));
}

std::unique_ptr<RsaKey> OpenSslProvider::loadVerifyKey(const KeySource& source) {
    ErrorQueueScope errors;
    PkeyPtr key = decodeRsaKey(source, 0);
    if (key == nullptr) {
        key = certificateKey(source);
    }
    require(key != nullptr, "no RSA public key");
    return std::make_unique<OpenSslKey>(std::move(key));
}

Bytes OpenSslProvider::signDigest(const RsaKey& key, const Sha256Digest& digest) {
    ErrorQueueScope errors;
    return pkcs1Sign(key, digest, EVP_sha256());
}

Bytes OpenSslProvider::signRaw(const RsaKey& key, ByteView data) {
    ErrorQueueScope errors;
    return pkcs1Sign(key, data, nullptr);
}

bool OpenSslProvider::verifyDigest(const RsaKey& key, const Sha256Digest& digest, ByteView signature) {
    ErrorQueueScope errors;
    PkeyCtxPtr ctx = rsaContext(key);
    require(EVP_PKEY_verify_init(ctx.get()) == 1, "cannot verify with this key");
    usePkcs1(ctx.get(), EVP_sha256());
    // 0 is a wrong signature, below 0 one that cannot even be checked (wrong
    // length); to the caller both mean "not valid".
    return EVP_PKEY_verify(ctx.get(), dataOf(signature), signature.size(), digest.data(), digest.size()) == 1;
}

Bytes OpenSslProvider::decrypt(const RsaKey& key, ByteView cipher) {
    ErrorQueueScope errors;
    PkeyCtxPtr ctx = rsaContext(key);
    require(EVP_PKEY_decrypt_init(ctx.get()) == 1, "cannot decrypt with this key");
    usePkcs1(ctx.get(), nullptr);
    std::size_t length = 0;
    require(EVP_PKEY_decrypt(ctx.get(), nullptr, &length, dataOf(cipher), cipher.size()) == 1, "cannot decrypt");
    Bytes plain(length);
    require(EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, dataOf(cipher), cipher.size()) == 1, "cannot decrypt");
    plain.resize(length);
    return plain;
}

ChainVerdict OpenSslProvider::verifyChain(const ChainFiles& files) {
    ErrorQueueScope errors;
    X509Ptr ca = loadCertificate(files.format, files.caFile);
    X509Ptr intermediate;
    if (!files.intermediateFile.empty()) {
        intermediate = loadCertificate(files.format, files.intermediateFile);
    }
    X509Ptr peer = loadCertificate(files.format, files.peerFile);

    StorePtr store(X509_STORE_new());
    require(store != nullptr && X509_STORE_add_cert(store.get(), ca.get()) == 1, "cannot trust the CA");
    // CRL_CHECK_ALL only widens a revocation check to the whole chain; the
    // check itself (CRL_CHECK) stays off because callers have no way to hand
    // in revocation lists, and demanding them would fail every chain.
    X509_STORE_set_flags(store.get(), X509_V_FLAG_CRL_CHECK_ALL);

    // The intermediate is offered as an untrusted link, not as a trust
    // anchor: only the CA file decides what is trusted, so a self-signed
    // certificate passed as "intermediate" cannot vouch for the peer.
    CertStackPtr untrusted(sk_X509_new_null());
    require(untrusted != nullptr, "no certificate list");
    if (intermediate != nullptr) {
        require(sk_X509_push(untrusted.get(), intermediate.get()) > 0, "no certificate list");
    }

    StoreCtxPtr ctx(X509_STORE_CTX_new());
    require(ctx != nullptr && X509_STORE_CTX_init(ctx.get(), store.get(), peer.get(), untrusted.get()) == 1,
            "cannot start verification");
    const int result = X509_verify_cert(ctx.get());
    require(result >= 0, "verification could not run");
    return {result == 1, X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get()))};
}

CryptoProvider& cryptoProvider() {
    static OpenSslProvider provider;
    return provider;
}

}  // namespace seal::crypt
