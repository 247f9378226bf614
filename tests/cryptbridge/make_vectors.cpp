// Writes the reference material of vectors_test into a folder: keys in every
// form the library reads, certificate chains, and the results libcrypto
// itself gives for them. The Windows build has no libcrypto, so its tests
// read what this program wrote on Linux; the Linux tests read the same files,
// and both systems' libraries are held to the same bytes.
//
// usage: cryptbridge_make_vectors FOLDER

#include "tests/cryptbridge/testcrypto.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

namespace seal::test::crypt {
namespace {

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

void require(bool condition, const char* what) {
    if (!condition) {
        throw std::runtime_error(what);
    }
}

// PKCS #1 v1.5; md null pads and signs the bytes as they are. The padding
// has no random part, so the signature is the one every correct signer gives.
Bytes pkcs1Sign(EVP_PKEY* key, const Bytes& input, const EVP_MD* md) {
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    require(ctx != nullptr && EVP_PKEY_sign_init(ctx.get()) == 1, "sign init");
    require(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1, "padding");
    Bytes digest = input;
    if (md != nullptr) {
        require(EVP_PKEY_CTX_set_signature_md(ctx.get(), md) == 1, "digest");
        digest.resize(EVP_MD_get_size(md));
        unsigned size = 0;
        require(EVP_Digest(input.data(), input.size(), digest.data(), &size, md, nullptr) == 1, "digest");
    }
    std::size_t length = 0;
    require(EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) == 1, "sign");
    Bytes signature(length);
    require(EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest.data(), digest.size()) == 1, "sign");
    signature.resize(length);
    return signature;
}

// ValueVerify's check value: SHA-256 of the data under AES-256-CBC, no padding.
Bytes checkValue(const Bytes& key, const Bytes& iv, const Bytes& data) {
    Bytes digest(32);
    unsigned size = 0;
    require(EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_sha256(), nullptr) == 1, "digest");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    require(EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), nullptr) == 1, "cipher");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    Bytes value(32);
    int written = 0;
    require(EVP_EncryptUpdate(ctx.get(), value.data(), &written, digest.data(), 32) == 1 && written == 32, "cipher");
    return value;
}

class Folder {
public:
    explicit Folder(std::filesystem::path path) : path_(std::move(path)) { std::filesystem::create_directories(path_); }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        require(out.good(), "cannot write");
    }
    void writeHex(const std::string& name, const Bytes& bytes) const { write(name, toHex(bytes)); }
    void writeCertificate(const std::string& name, X509* cert) const {
        write(name + ".pem", certificatePem(cert));
        write(name + ".der", certificateDer(cert));
    }

private:
    std::filesystem::path path_;
};

void writeKeys(const Folder& folder) {
    const KeyPtr key = makeRsaKey(2048);
    const KeyPtr other = makeRsaKey(1024);
    const KeyPtr ec = makeEcKey();
    folder.write("key.pem", privateKeyPem(key.get()));
    folder.write("key-rsa.pem", traditionalPrivateKeyPem(key.get()));
    folder.write("key-encrypted.pem", encryptedPrivateKeyPem(key.get(), "secret"));
    folder.write("public.pem", publicKeyPem(key.get()));
    folder.write("public-rsa.pem", rsaPublicKeyPem(key.get()));
    folder.write("cert.pem", certificatePem(makeCertificate({"signer.test", key.get()}).get()));
    folder.write("other-key.pem", privateKeyPem(other.get()));
    folder.write("ec-key.pem", privateKeyPem(ec.get()));

    const Bytes data = toBytes("Z report 0042, 2 documents, total 12.40 EUR, signed at the till");
    folder.writeHex("data.hex", data);
    folder.writeHex("sign.hex", pkcs1Sign(key.get(), data, EVP_sha256()));
    folder.writeHex("other-sign.hex", pkcs1Sign(other.get(), data, EVP_sha256()));
    const Bytes raw = toBytes("0123456789abcdef0123456789abcdef");
    folder.writeHex("raw.hex", raw);
    folder.writeHex("raw-sign.hex", pkcs1Sign(key.get(), raw, nullptr));
    const Bytes secret = toBytes("AES key of the day: 32 bytes....");
    folder.writeHex("secret.hex", secret);
    folder.writeHex("secret-cipher.hex", rsaEncrypt(key.get(), secret));

    const Bytes aesKey = fromHex("603DEB1015CA71BE2B73AEF0857D77811F352C073B6108D72D9810A30914DFF4");
    const Bytes aesIv = fromHex("000102030405060708090A0B0C0D0E0F");
    folder.writeHex("aes-key.hex", aesKey);
    folder.writeHex("aes-iv.hex", aesIv);
    for (const std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u}) {
        Bytes plain(size);
        for (std::size_t i = 0; i < size; ++i) {
            plain[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
        const std::string name = "aes-" + std::to_string(size);
        folder.writeHex(name + "-plain.hex", plain);
        folder.writeHex(name + "-cipher.hex", aesCbcEncryptPadded(aesKey, aesIv, plain));
    }
    folder.writeHex("value.hex", checkValue(aesKey, aesIv, data));
}

// The chains of sslverify_test: the CA, an intermediate, a stranger's CA and
// the peers issued by each.
void writeChains(const Folder& folder) {
    const KeyPtr rootKey = makeEcKey();
    const KeyPtr interKey = makeEcKey();
    const KeyPtr otherKey = makeEcKey();
    const KeyPtr peerKey = makeEcKey();
    const CertPtr root = makeCertificate({"Test Root CA", rootKey.get(), nullptr, nullptr, true});
    const CertPtr inter = makeCertificate({"Test Intermediate CA", interKey.get(), root.get(), rootKey.get(), true});
    const CertPtr other = makeCertificate({"Other Root CA", otherKey.get(), nullptr, nullptr, true});
    folder.writeCertificate("root", root.get());
    folder.writeCertificate("inter", inter.get());
    folder.writeCertificate("other", other.get());
    folder.writeCertificate("peer", makeCertificate({"peer.test", peerKey.get(), inter.get(), interKey.get()}).get());
    folder.writeCertificate("direct",
                            makeCertificate({"direct.test", peerKey.get(), root.get(), rootKey.get()}).get());
    folder.writeCertificate("stranger",
                            makeCertificate({"stranger.test", peerKey.get(), other.get(), otherKey.get()}).get());
    folder.writeCertificate(
        "expired", makeCertificate({"expired.test", peerKey.get(), root.get(), rootKey.get(), false, -30, -1}).get());
    folder.write("garbage.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    folder.write("garbage.der", std::string(100, '\x30'));
}

}  // namespace
}  // namespace seal::test::crypt

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    try {
        const seal::test::crypt::Folder folder(argv[1]);
        seal::test::crypt::writeKeys(folder);
        seal::test::crypt::writeChains(folder);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
