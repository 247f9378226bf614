#pragma once

// Independent libcrypto helpers for the cryptbridge tests: keys,
// certificates, reference encryptions and hexadecimal conversion, so each
// test can make its own material and check the exports against it.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace seal::test::crypt {

using Bytes = std::vector<std::uint8_t>;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CertPtr = std::unique_ptr<X509, X509Free>;

std::string toHex(const Bytes& bytes);  // upper case
Bytes fromHex(std::string_view hex);
Bytes toBytes(std::string_view text);

KeyPtr makeRsaKey(unsigned bits);
KeyPtr makeEcKey();

std::string privateKeyPem(EVP_PKEY* key);             // "BEGIN PRIVATE KEY"
std::string traditionalPrivateKeyPem(EVP_PKEY* key);  // "BEGIN RSA PRIVATE KEY"
std::string encryptedPrivateKeyPem(EVP_PKEY* key, const std::string& passphrase);
std::string publicKeyPem(EVP_PKEY* key);     // "BEGIN PUBLIC KEY"
std::string rsaPublicKeyPem(EVP_PKEY* key);  // "BEGIN RSA PUBLIC KEY"

// PKCS #1 v1.5 public-key encryption and raw signature recovery.
Bytes rsaEncrypt(EVP_PKEY* key, const Bytes& plain);
Bytes rsaRecover(EVP_PKEY* key, const Bytes& signature);

// AES-256-CBC with PKCS #7 padding.
Bytes aesCbcEncryptPadded(const Bytes& key, const Bytes& iv, const Bytes& plain);

struct CertProfile {
    std::string commonName;
    EVP_PKEY* key;
    X509* issuer = nullptr;         // null: self-signed
    EVP_PKEY* issuerKey = nullptr;  // null: self-signed
    bool ca = false;
    long notBeforeDays = -1;
    long notAfterDays = 365;
};
CertPtr makeCertificate(const CertProfile& profile);
std::string certificatePem(X509* cert);
std::string certificateDer(X509* cert);

}  // namespace seal::test::crypt
