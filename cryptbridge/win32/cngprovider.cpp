// CryptoProvider over Windows' own cryptography: CNG (bcrypt) for random
// bytes, AES, SHA-256 and RSA, crypt32 for reading keys and certificates and
// for building a certificate chain. The OpenSSL provider is the reference:
// the same inputs give the same results and the same outcome texts.
#include "cryptbridge/cryptoprovider.h"

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace seal::crypt {
namespace {

// A DER certificate is read from the head of its file only, so a huge or
// endless file cannot exhaust memory.
constexpr std::size_t kDerReadLimit = 8192;

void require(bool condition, const char* what) {
    if (!condition) {
        throw CryptoFailure(what);
    }
}

void requireSuccess(NTSTATUS status, const char* what) { require(BCRYPT_SUCCESS(status), what); }

ULONG checkedLength(std::size_t size) {
    require(size <= static_cast<std::size_t>(ULONG_MAX), "input too long");
    return static_cast<ULONG>(size);
}

// CNG takes a mutable pointer even for input it only reads, and refuses a
// null one for zero bytes.
PUCHAR dataOf(ByteView bytes) {
    static UCHAR nothing = 0;
    return bytes.empty() ? &nothing : const_cast<PUCHAR>(bytes.data());
}

// ---- handles ---------------------------------------------------------------

// An algorithm provider opened once for the process: CNG allows one handle to
// serve every thread.
class Algorithm {
public:
    Algorithm(LPCWSTR name, LPCWSTR chainingMode) {
        requireSuccess(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, 0), "algorithm unavailable");
        if (chainingMode != nullptr) {
            const auto size = static_cast<ULONG>((wcslen(chainingMode) + 1) * sizeof(wchar_t));
            requireSuccess(BCryptSetProperty(handle_, BCRYPT_CHAINING_MODE,
                                             reinterpret_cast<PUCHAR>(const_cast<LPWSTR>(chainingMode)), size, 0),
                           "chaining mode refused");
        }
    }
    ~Algorithm() { BCryptCloseAlgorithmProvider(handle_, 0); }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    BCRYPT_ALG_HANDLE get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

BCRYPT_ALG_HANDLE aesCbc() {
    static const Algorithm algorithm(BCRYPT_AES_ALGORITHM, BCRYPT_CHAIN_MODE_CBC);
    return algorithm.get();
}

BCRYPT_ALG_HANDLE sha256Algorithm() {
    static const Algorithm algorithm(BCRYPT_SHA256_ALGORITHM, nullptr);
    return algorithm.get();
}

BCRYPT_ALG_HANDLE rsaAlgorithm() {
    static const Algorithm algorithm(BCRYPT_RSA_ALGORITHM, nullptr);
    return algorithm.get();
}

class KeyHandle {
public:
    explicit KeyHandle(BCRYPT_KEY_HANDLE handle) : handle_(handle) {}
    ~KeyHandle() {
        if (handle_ != nullptr) {
            BCryptDestroyKey(handle_);
        }
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;

    BCRYPT_KEY_HANDLE get() const { return handle_; }

private:
    BCRYPT_KEY_HANDLE handle_;
};

class CngKey final : public RsaKey {
public:
    explicit CngKey(BCRYPT_KEY_HANDLE handle) : handle_(handle) {}
    BCRYPT_KEY_HANDLE get() const { return handle_.get(); }

private:
    KeyHandle handle_;
};

BCRYPT_KEY_HANDLE handleOf(const RsaKey& key) {
    const auto* own = dynamic_cast<const CngKey*>(&key);
    require(own != nullptr, "key of another provider");
    return own->get();
}

// What crypt32 allocates with CRYPT_DECODE_ALLOC_FLAG.
struct LocalMemory {
    void operator()(void* block) const { LocalFree(block); }
};
template <typename T>
using LocalPtr = std::unique_ptr<T, LocalMemory>;

struct CertificateFree {
    void operator()(PCCERT_CONTEXT cert) const { CertFreeCertificateContext(cert); }
};
using CertificatePtr = std::unique_ptr<const CERT_CONTEXT, CertificateFree>;

struct StoreClose {
    void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using StorePtr = std::unique_ptr<void, StoreClose>;

struct EngineFree {
    void operator()(HCERTCHAINENGINE engine) const { CertFreeCertificateChainEngine(engine); }
};
using EnginePtr = std::unique_ptr<void, EngineFree>;

struct ChainFree {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
using ChainPtr = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree>;

// ---- files -----------------------------------------------------------------

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Key, certificate and peer files are read only when they are files on a
// disk: a folder cannot be opened this way, and a device or pipe named as a
// key file fails the call instead of hanging it. At most `limit` bytes.
std::string readDiskFile(const std::string& name, const char* what, std::size_t limit) {
    FileHandle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    require(file.get() != INVALID_HANDLE_VALUE, what);
    LARGE_INTEGER size{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || GetFileSizeEx(file.get(), &size) == 0) {
        throw CryptoFailure(std::string(what) + ": not a regular file");
    }
    std::string bytes(std::min(static_cast<std::size_t>(size.QuadPart), limit), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, MAXDWORD));
        if (ReadFile(file.get(), bytes.data() + filled, want, &got, nullptr) == 0 || got == 0) {
            break;
        }
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// ---- PEM and DER -----------------------------------------------------------

struct PemBlock {
    std::string label;  // "PRIVATE KEY", "CERTIFICATE", ...
    Bytes der;
};

// The first PEM block of the text. A block with headers (an encrypted
// traditional key's "Proc-Type") is no base64 and is refused with it.
std::optional<PemBlock> firstPemBlock(std::string_view text) {
    constexpr std::string_view kBegin = "-----BEGIN ";
    constexpr std::string_view kDashes = "-----";
    const auto begin = text.find(kBegin);
    if (begin == std::string_view::npos) {
        return std::nullopt;
    }
    const auto labelStart = begin + kBegin.size();
    const auto labelEnd = text.find(kDashes, labelStart);
    if (labelEnd == std::string_view::npos) {
        return std::nullopt;
    }
    PemBlock block{std::string(text.substr(labelStart, labelEnd - labelStart)), {}};
    const auto bodyStart = labelEnd + kDashes.size();
    const auto bodyEnd = text.find("-----END " + block.label + "-----", bodyStart);
    if (bodyEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view body = text.substr(bodyStart, bodyEnd - bodyStart);
    DWORD size = 0;
    const auto length = static_cast<DWORD>(body.size());
    if (CryptStringToBinaryA(body.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr) == 0) {
        return std::nullopt;
    }
    block.der.resize(size);
    if (CryptStringToBinaryA(body.data(), length, CRYPT_STRING_BASE64, block.der.data(), &size, nullptr, nullptr) ==
        0) {
        return std::nullopt;
    }
    block.der.resize(size);
    return block;
}

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// crypt32's decoder for one structure; nothing when the bytes are not one.
template <typename T>
LocalPtr<T> decodeObject(LPCSTR structure, const BYTE* der, std::size_t size) {
    void* decoded = nullptr;
    DWORD decodedSize = 0;
    if (CryptDecodeObjectEx(kEncoding, structure, der, checkedLength(size), CRYPT_DECODE_ALLOC_FLAG, nullptr,
                            &decoded, &decodedSize) == 0) {
        return nullptr;
    }
    return LocalPtr<T>(static_cast<T*>(decoded));
}

CertificatePtr certificateFromDer(const Bytes& der) {
    return CertificatePtr(CertCreateCertificateContext(kEncoding, der.data(), checkedLength(der.size())));
}

bool isRsa(LPCSTR algorithm) { return algorithm != nullptr && std::string_view(algorithm) == szOID_RSA_RSA; }

// ---- RSA keys --------------------------------------------------------------

// Big-endian bytes of a little-endian field of crypt32's private-key blob.
void appendReversed(Bytes& out, const BYTE* littleEndian, std::size_t size) {
    std::reverse_copy(littleEndian, littleEndian + size, std::back_inserter(out));
}

// A PKCS #1 RSAPrivateKey: crypt32 decodes it into its private-key blob
// (little-endian modulus and primes after an RSAPUBKEY), which CNG takes as
// BCRYPT_RSAPRIVATE_BLOB (big-endian exponent, modulus and primes).
std::unique_ptr<RsaKey> importPkcs1PrivateKey(const BYTE* der, std::size_t size) {
    auto blob = decodeObject<BYTE>(PKCS_RSA_PRIVATE_KEY, der, size);
    if (blob == nullptr) {
        return nullptr;
    }
    const auto* header = reinterpret_cast<const RSAPUBKEY*>(blob.get() + sizeof(BLOBHEADER));
    const std::size_t modulusSize = header->bitlen / 8;
    const std::size_t primeSize = header->bitlen / 16;
    const BYTE* modulus = blob.get() + sizeof(BLOBHEADER) + sizeof(RSAPUBKEY);
    const BYTE* prime1 = modulus + modulusSize;
    const BYTE* prime2 = prime1 + primeSize;

    Bytes exponent;
    for (DWORD e = header->pubexp; e != 0; e >>= 8) {
        exponent.insert(exponent.begin(), static_cast<std::uint8_t>(e & 0xFF));
    }
    BCRYPT_RSAKEY_BLOB head{};
    head.Magic = BCRYPT_RSAPRIVATE_MAGIC;
    head.BitLength = header->bitlen;
    head.cbPublicExp = static_cast<ULONG>(exponent.size());
    head.cbModulus = static_cast<ULONG>(modulusSize);
    head.cbPrime1 = static_cast<ULONG>(primeSize);
    head.cbPrime2 = static_cast<ULONG>(primeSize);
    Bytes cng(reinterpret_cast<const std::uint8_t*>(&head), reinterpret_cast<const std::uint8_t*>(&head + 1));
    cng.insert(cng.end(), exponent.begin(), exponent.end());
    appendReversed(cng, modulus, modulusSize);
    appendReversed(cng, prime1, primeSize);
    appendReversed(cng, prime2, primeSize);

    BCRYPT_KEY_HANDLE key = nullptr;
    const NTSTATUS status = BCryptImportKeyPair(rsaAlgorithm(), nullptr, BCRYPT_RSAPRIVATE_BLOB, &key, cng.data(),
                                                checkedLength(cng.size()), 0);
    SecureZeroMemory(cng.data(), cng.size());
    return BCRYPT_SUCCESS(status) ? std::make_unique<CngKey>(key) : nullptr;
}

// One DER element at the front of `in`: its tag and contents; `in` moves past
// it. Nothing when the length runs past the input.
struct DerElement {
    std::uint8_t tag;
    ByteView contents;
};

std::optional<DerElement> takeDer(ByteView& in) {
    if (in.size() < 2) {
        return std::nullopt;
    }
    std::size_t length = in[1];
    std::size_t at = 2;
    if ((length & 0x80) != 0) {
        const std::size_t digits = length & 0x7F;
        if (digits == 0 || digits > 4 || in.size() < at + digits) {
            return std::nullopt;
        }
        length = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            length = (length << 8) | in[at + i];
        }
        at += digits;
    }
    if (in.size() - at < length) {
        return std::nullopt;
    }
    const DerElement element{in[0], in.subspan(at, length)};
    in = in.subspan(at + length);
    return element;
}

constexpr std::uint8_t kDerInteger = 0x02;
constexpr std::uint8_t kDerOctetString = 0x04;
constexpr std::uint8_t kDerObjectId = 0x06;
constexpr std::uint8_t kDerSequence = 0x30;
// 1.2.840.113549.1.1.1, rsaEncryption.
constexpr std::array<std::uint8_t, 9> kRsaEncryptionOid{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

// PKCS #8 PrivateKeyInfo: SEQUENCE { version, SEQUENCE { algorithm OID,
// parameters }, OCTET STRING holding the PKCS #1 key, attributes }. The
// envelope is read here, a few bytes of DER, because not every crypt32 has a
// decoder for it (Wine's has none); the key inside goes to crypt32.
std::unique_ptr<RsaKey> importPkcs8PrivateKey(const Bytes& der) {
    ByteView rest(der);
    const auto info = takeDer(rest);
    if (!info || info->tag != kDerSequence) {
        return nullptr;
    }
    ByteView fields = info->contents;
    const auto version = takeDer(fields);
    const auto algorithm = takeDer(fields);
    const auto key = takeDer(fields);
    if (!version || version->tag != kDerInteger || !algorithm || algorithm->tag != kDerSequence || !key ||
        key->tag != kDerOctetString) {
        return nullptr;
    }
    ByteView algorithmFields = algorithm->contents;
    const auto oid = takeDer(algorithmFields);
    if (!oid || oid->tag != kDerObjectId ||
        !std::equal(oid->contents.begin(), oid->contents.end(), kRsaEncryptionOid.begin(), kRsaEncryptionOid.end())) {
        return nullptr;
    }
    return importPkcs1PrivateKey(key->contents.data(), key->contents.size());
}

std::unique_ptr<RsaKey> importPublicKeyInfo(CERT_PUBLIC_KEY_INFO& info) {
    if (!isRsa(info.Algorithm.pszObjId)) {
        return nullptr;
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    if (CryptImportPublicKeyInfoEx2(X509_ASN_ENCODING, &info, 0, nullptr, &key) == 0) {
        return nullptr;
    }
    return std::make_unique<CngKey>(key);
}

std::unique_ptr<RsaKey> importSubjectPublicKeyInfo(const Bytes& der) {
    const auto info = decodeObject<CERT_PUBLIC_KEY_INFO>(X509_PUBLIC_KEY_INFO, der.data(), der.size());
    return info == nullptr ? nullptr : importPublicKeyInfo(*info);
}

// A PKCS #1 RSAPublicKey is the key bits of a SubjectPublicKeyInfo; wrapped
// in one, crypt32 imports it the same way.
std::unique_ptr<RsaKey> importPkcs1PublicKey(const Bytes& der) {
    char rsaOid[] = szOID_RSA_RSA;
    CERT_PUBLIC_KEY_INFO info{};
    info.Algorithm.pszObjId = rsaOid;
    info.PublicKey.pbData = const_cast<BYTE*>(der.data());
    info.PublicKey.cbData = checkedLength(der.size());
    return importPublicKeyInfo(info);
}

std::unique_ptr<RsaKey> importCertificateKey(const Bytes& der) {
    const CertificatePtr cert = certificateFromDer(der);
    return cert == nullptr ? nullptr : importPublicKeyInfo(cert->pCertInfo->SubjectPublicKeyInfo);
}

std::string keyText(const KeySource& source) {
    if (source.kind == KeySource::Kind::File) {
        return readDiskFile(std::string(source.text), "cannot open the key", SIZE_MAX);
    }
    return std::string(source.text);
}

// A passphrase-protected key ("ENCRYPTED PRIVATE KEY", or a traditional one
// with headers) is never a label taken here, so it is refused, never asked
// about.
std::unique_ptr<RsaKey> importPrivateKey(const PemBlock& block) {
    if (block.label == "PRIVATE KEY") {
        return importPkcs8PrivateKey(block.der);
    }
    if (block.label == "RSA PRIVATE KEY") {
        return importPkcs1PrivateKey(block.der.data(), block.der.size());
    }
    return nullptr;
}

std::unique_ptr<RsaKey> importVerifyKey(const PemBlock& block) {
    if (block.label == "PUBLIC KEY") {
        return importSubjectPublicKeyInfo(block.der);
    }
    if (block.label == "RSA PUBLIC KEY") {
        return importPkcs1PublicKey(block.der);
    }
    if (block.label == "CERTIFICATE") {
        return importCertificateKey(block.der);
    }
    return importPrivateKey(block);
}

// ---- RSA operations --------------------------------------------------------

// algorithm null: PKCS #1 v1.5 block type 1 around the raw input, no digest
// identifier.
Bytes pkcs1Sign(const RsaKey& key, ByteView input, LPCWSTR algorithm) {
    BCRYPT_PKCS1_PADDING_INFO padding{algorithm};
    const ULONG inputSize = checkedLength(input.size());
    ULONG size = 0;
    requireSuccess(
        BCryptSignHash(handleOf(key), &padding, dataOf(input), inputSize, nullptr, 0, &size, BCRYPT_PAD_PKCS1),
        "cannot sign");
    Bytes signature(size);
    requireSuccess(BCryptSignHash(handleOf(key), &padding, dataOf(input), inputSize, signature.data(), size, &size,
                                  BCRYPT_PAD_PKCS1),
                   "cannot sign");
    signature.resize(size);
    return signature;
}

// ---- AES -------------------------------------------------------------------

KeyHandle aesKey(ByteView key, ByteView iv) {
    require(key.size() == kAesKeySize, "AES key must be 32 bytes");
    require(iv.size() == kAesBlockSize, "AES IV must be 16 bytes");
    BCRYPT_KEY_HANDLE handle = nullptr;
    requireSuccess(BCryptGenerateSymmetricKey(aesCbc(), &handle, nullptr, 0, dataOf(key), checkedLength(key.size()), 0),
                   "cipher refused");
    return KeyHandle(handle);
}

// CBC over whole blocks; CNG changes the IV it is given, so it gets a copy.
void aesCbcNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out, bool encrypt) {
    const KeyHandle handle = aesKey(key, iv);
    require(in.size() % kAesBlockSize == 0, "not a whole number of blocks");
    if (in.empty()) {
        return;
    }
    std::array<UCHAR, kAesBlockSize> chain{};
    std::copy(iv.begin(), iv.end(), chain.begin());
    const ULONG size = checkedLength(in.size());
    ULONG written = 0;
    const NTSTATUS status =
        encrypt ? BCryptEncrypt(handle.get(), dataOf(in), size, nullptr, chain.data(), kAesBlockSize, out, size,
                                &written, 0)
                : BCryptDecrypt(handle.get(), dataOf(in), size, nullptr, chain.data(), kAesBlockSize, out, size,
                                &written, 0);
    requireSuccess(status, "cipher failed");
    require(written == size, "cipher length mismatch");
}

// ---- certificate chains ----------------------------------------------------

CertificatePtr loadCertificate(CertFormat format, const std::string& file) {
    CertificatePtr cert;
    if (format == CertFormat::Der) {
        const std::string bytes = readDiskFile(file, "cannot open certificate", kDerReadLimit);
        cert = certificateFromDer(Bytes(bytes.begin(), bytes.end()));
    } else {
        const auto block = firstPemBlock(readDiskFile(file, "cannot open certificate", SIZE_MAX));
        if (block && block->label == "CERTIFICATE") {
            cert = certificateFromDer(block->der);
        }
    }
    require(cert != nullptr, "not a certificate");
    return cert;
}

StorePtr memoryStore() {
    StorePtr store(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
    require(store != nullptr, "no certificate store");
    return store;
}

void addTo(const StorePtr& store, const CertificatePtr& cert) {
    require(CertAddCertificateContextToStore(store.get(), cert.get(), CERT_STORE_ADD_ALWAYS, nullptr) != 0,
            "cannot store a certificate");
}

// The outcome in the words OpenSSL uses for the same finding, so that a
// caller logs the same text on both systems. Chain errors first, as OpenSSL
// finds them first.
const char* outcomeText(const CERT_CHAIN_CONTEXT& chain) {
    const DWORD status = chain.TrustStatus.dwErrorStatus;
    const CERT_SIMPLE_CHAIN& simple = *chain.rgpChain[0];
    const bool lastIsSelfSigned =
        (simple.rgpElement[simple.cElement - 1]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED) != 0;
    if ((status & CERT_TRUST_IS_PARTIAL_CHAIN) != 0 || ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) && !lastIsSelfSigned)) {
        return "unable to get local issuer certificate";
    }
    if ((status & CERT_TRUST_IS_UNTRUSTED_ROOT) != 0) {
        return simple.cElement == 1 ? "self-signed certificate" : "self-signed certificate in certificate chain";
    }
    if ((status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) != 0) {
        return "certificate signature failure";
    }
    if ((status & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
        // The element that is out of time says which way.
        for (DWORD i = 0; i < simple.cElement; ++i) {
            const CERT_CHAIN_ELEMENT& element = *simple.rgpElement[i];
            if ((element.TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
                FILETIME now{};
                GetSystemTimeAsFileTime(&now);
                return CompareFileTime(&now, &element.pCertContext->pCertInfo->NotBefore) < 0
                           ? "certificate is not yet valid"
                           : "certificate has expired";
            }
        }
        return "certificate has expired";
    }
    if ((status & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) != 0) {
        return "invalid CA certificate";
    }
    if ((status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0) {
        return "unsuitable certificate purpose";
    }
    return "unspecified certificate verification error";
}

// No revocation list can be given, so revocation is not asked for and its
// "unknown" findings do not count.
constexpr DWORD kIgnoredStatus = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

// Stateless apart from the algorithm handles opened once; one instance serves
// all threads.
class CngProvider final : public CryptoProvider {
public:
    void randomBytes(std::span<std::uint8_t> out) override {
        requireSuccess(
            BCryptGenRandom(nullptr, out.data(), checkedLength(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG),
            "no random bytes");
    }

    void aesCbcEncryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) override {
        aesCbcNoPadding(key, iv, in, out, true);
    }

    void aesCbcDecryptNoPadding(ByteView key, ByteView iv, ByteView in, std::uint8_t* out) override {
        aesCbcNoPadding(key, iv, in, out, false);
    }

    // Decrypted without padding, then the PKCS #7 padding checked here: every
    // pad byte must hold the pad length (1 to 16), as OpenSSL demands.
    Bytes aesCbcDecryptPadded(ByteView key, ByteView iv, ByteView cipher) override {
        require(!cipher.empty() && cipher.size() % kAesBlockSize == 0, "bad padding");
        Bytes plain(cipher.size());
        aesCbcNoPadding(key, iv, cipher, plain.data(), false);
        const std::size_t pad = plain.back();
        require(pad >= 1 && pad <= kAesBlockSize, "bad padding");
        require(std::all_of(plain.end() - static_cast<std::ptrdiff_t>(pad), plain.end(),
                            [&](std::uint8_t byte) { return byte == pad; }),
                "bad padding");
        plain.resize(plain.size() - pad);
        return plain;
    }

    Sha256Digest sha256(ByteView data) override {
        BCRYPT_HASH_HANDLE hash = nullptr;
        requireSuccess(BCryptCreateHash(sha256Algorithm(), &hash, nullptr, 0, nullptr, 0, 0), "digest failed");
        Sha256Digest digest{};
        const NTSTATUS hashed = BCryptHashData(hash, dataOf(data), checkedLength(data.size()), 0);
        const NTSTATUS finished =
            BCRYPT_SUCCESS(hashed) ? BCryptFinishHash(hash, digest.data(), digest.size(), 0) : hashed;
        BCryptDestroyHash(hash);
        requireSuccess(finished, "digest failed");
        return digest;
    }

    std::unique_ptr<RsaKey> loadPrivateKey(const KeySource& source) override {
        const auto block = firstPemBlock(keyText(source));
        auto key = block ? importPrivateKey(*block) : nullptr;
        require(key != nullptr, "no RSA private key");
        return key;
    }

    std::unique_ptr<RsaKey> loadVerifyKey(const KeySource& source) override {
        const auto block = firstPemBlock(keyText(source));
        auto key = block ? importVerifyKey(*block) : nullptr;
        require(key != nullptr, "no RSA public key");
        return key;
    }

    Bytes signDigest(const RsaKey& key, const Sha256Digest& digest) override {
        return pkcs1Sign(key, digest, BCRYPT_SHA256_ALGORITHM);
    }

    Bytes signRaw(const RsaKey& key, ByteView data) override { return pkcs1Sign(key, data, nullptr); }

    // Any failure, a wrong signature or one of the wrong length, means "not
    // valid" to the caller.
    bool verifyDigest(const RsaKey& key, const Sha256Digest& digest, ByteView signature) override {
        BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
        return BCRYPT_SUCCESS(BCryptVerifySignature(handleOf(key), &padding, const_cast<PUCHAR>(digest.data()),
                                                    digest.size(), dataOf(signature),
                                                    checkedLength(signature.size()), BCRYPT_PAD_PKCS1));
    }

    // The plain text is never longer than the cipher text, so no size is
    // asked for first (Wine's CNG answers that question with an error).
    Bytes decrypt(const RsaKey& key, ByteView cipher) override {
        const ULONG size = checkedLength(cipher.size());
        Bytes plain(cipher.size());
        ULONG length = 0;
        requireSuccess(BCryptDecrypt(handleOf(key), dataOf(cipher), size, nullptr, nullptr, 0, plain.data(), size,
                                     &length, BCRYPT_PAD_PKCS1),
                       "cannot decrypt");
        plain.resize(length);
        return plain;
    }

    // A chain engine whose only root is the CA given: the system's roots play
    // no part, and the intermediate is offered as a link, never as a root, so
    // a self-signed certificate passed as "intermediate" cannot vouch for the
    // peer.
    ChainVerdict verifyChain(const ChainFiles& files) override {
        const CertificatePtr ca = loadCertificate(files.format, files.caFile);
        CertificatePtr intermediate;
        if (!files.intermediateFile.empty()) {
            intermediate = loadCertificate(files.format, files.intermediateFile);
        }
        const CertificatePtr peer = loadCertificate(files.format, files.peerFile);

        const StorePtr roots = memoryStore();
        addTo(roots, ca);
        const StorePtr links = memoryStore();
        if (intermediate != nullptr) {
            addTo(links, intermediate);
        }

        CERT_CHAIN_ENGINE_CONFIG config{};
        config.cbSize = sizeof(config);
        config.hExclusiveRoot = roots.get();
        HCERTCHAINENGINE rawEngine = nullptr;
        require(CertCreateCertificateChainEngine(&config, &rawEngine) != 0, "cannot start verification");
        const EnginePtr engine(rawEngine);

        CERT_CHAIN_PARA parameters{};
        parameters.cbSize = sizeof(parameters);
        PCCERT_CHAIN_CONTEXT rawChain = nullptr;
        require(CertGetCertificateChain(engine.get(), peer.get(), nullptr, links.get(), &parameters, 0, nullptr,
                                        &rawChain) != 0,
                "verification could not run");
        const ChainPtr chain(rawChain);
        if ((chain->TrustStatus.dwErrorStatus & ~kIgnoredStatus) == CERT_TRUST_NO_ERROR) {
            return {true, "ok"};
        }
        return {false, outcomeText(*chain)};
    }
};

}  // namespace

CryptoProvider& cryptoProvider() {
    static CngProvider provider;
    return provider;
}

}  // namespace seal::crypt
