#include "tests/cryptbridge/testcrypto.h"

#include <openssl/bio.h>
#include <openssl/encoder.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "common/hexdigit.h"

namespace seal::test::crypt {
namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct EncoderCtxFree {
    void operator()(OSSL_ENCODER_CTX* ctx) const { OSSL_ENCODER_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

template <typename Write>
std::string writeToText(Write write) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    require(bio != nullptr && write(bio.get()) == 1, "cannot write PEM");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(length)};
}

std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> keyContext(EVP_PKEY* key) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    require(ctx != nullptr, "no key context");
    return ctx;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    require(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "cannot add extension");
    X509_EXTENSION_free(extension);
}

int hexDigit(char c) {
    const int value = HexDigitValue(c);
    if (value < 0) {
        throw std::invalid_argument("not hexadecimal");
    }
    return value;
}

}  // namespace

std::string toHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

Bytes fromHex(std::string_view hex) {
    require(hex.size() % 2 == 0, "odd hexadecimal text");
    Bytes bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexDigit(hex[i]) * 16 + hexDigit(hex[i + 1])));
    }
    return bytes;
}

Bytes toBytes(std::string_view text) { return {text.begin(), text.end()}; }

KeyPtr makeRsaKey(unsigned bits) {
    KeyPtr key(EVP_RSA_gen(bits));
    require(key != nullptr, "cannot make an RSA key");
    return key;
}

KeyPtr makeEcKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "cannot make an EC key");
    return key;
}

std::string privateKeyPem(EVP_PKEY* key) {
    return writeToText(
        [key](BIO* bio) { return PEM_write_bio_PKCS8PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

std::string traditionalPrivateKeyPem(EVP_PKEY* key) {
    return writeToText([key](BIO* bio) {
        return PEM_write_bio_PrivateKey_traditional(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

std::string encryptedPrivateKeyPem(EVP_PKEY* key, const std::string& passphrase) {
    return writeToText([&](BIO* bio) {
        return PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), passphrase.data(),
                                             static_cast<int>(passphrase.size()), nullptr, nullptr);
    });
}

std::string publicKeyPem(EVP_PKEY* key) {
    return writeToText([key](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key); });
}

std::string rsaPublicKeyPem(EVP_PKEY* key) {
    // The type-specific structure of an RSA public key is the PKCS #1 form.
    return writeToText([key](BIO* bio) {
        std::unique_ptr<OSSL_ENCODER_CTX, EncoderCtxFree> encoder(
            OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "PEM", "type-specific", nullptr));
        return encoder != nullptr ? OSSL_ENCODER_to_bio(encoder.get(), bio) : 0;
    });
}

Bytes rsaEncrypt(EVP_PKEY* key, const Bytes& plain) {
    auto ctx = keyContext(key);
    require(EVP_PKEY_encrypt_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1,
            "cannot encrypt");
    std::size_t length = 0;
    require(EVP_PKEY_encrypt(ctx.get(), nullptr, &length, plain.data(), plain.size()) == 1, "cannot encrypt");
    Bytes cipher(length);
    require(EVP_PKEY_encrypt(ctx.get(), cipher.data(), &length, plain.data(), plain.size()) == 1, "cannot encrypt");
    cipher.resize(length);
    return cipher;
}

Bytes rsaRecover(EVP_PKEY* key, const Bytes& signature) {
    auto ctx = keyContext(key);
    require(
        EVP_PKEY_verify_recover_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1,
        "cannot recover");
    std::size_t length = 0;
    require(EVP_PKEY_verify_recover(ctx.get(), nullptr, &length, signature.data(), signature.size()) == 1,
            "cannot recover");
    Bytes data(length);
    require(EVP_PKEY_verify_recover(ctx.get(), data.data(), &length, signature.data(), signature.size()) == 1,
            "cannot recover");
    data.resize(length);
    return data;
}

Bytes aesCbcEncryptPadded(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    require(ctx != nullptr && EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), nullptr) == 1,
            "cannot encrypt");
    Bytes cipher(plain.size() + 16);
    int written = 0;
    int tail = 0;
    require(EVP_EncryptUpdate(ctx.get(), cipher.data(), &written, plain.data(), static_cast<int>(plain.size())) == 1 &&
                EVP_EncryptFinal_ex(ctx.get(), cipher.data() + written, &tail) == 1,
            "cannot encrypt");
    cipher.resize(static_cast<std::size_t>(written + tail));
    return cipher;
}

CertPtr makeCertificate(const CertProfile& profile) {
    CertPtr cert(X509_new());
    require(cert != nullptr, "no certificate");
    static long serial = 1;
    X509* c = cert.get();
    X509* issuer = profile.issuer != nullptr ? profile.issuer : c;
    EVP_PKEY* signer = profile.issuerKey != nullptr ? profile.issuerKey : profile.key;
    require(X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), serial++) == 1 &&
                X509_gmtime_adj(X509_getm_notBefore(c), profile.notBeforeDays * 86400L) != nullptr &&
                X509_gmtime_adj(X509_getm_notAfter(c), profile.notAfterDays * 86400L) != nullptr &&
                X509_set_pubkey(c, profile.key) == 1,
            "cannot fill certificate");
    X509_NAME* name = X509_get_subject_name(c);
    require(
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(profile.commonName.c_str()), -1, -1, 0) == 1 &&
            X509_set_issuer_name(c, X509_get_subject_name(issuer)) == 1,
        "cannot name certificate");
    addExtension(c, issuer, NID_basic_constraints, profile.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(c, issuer, NID_key_usage,
                 profile.ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    require(X509_sign(c, signer, EVP_sha256()) > 0, "cannot sign certificate");
    return cert;
}

std::string certificatePem(X509* cert) {
    return writeToText([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

std::string certificateDer(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    require(length > 0, "cannot encode certificate");
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

}  // namespace seal::test::crypt
