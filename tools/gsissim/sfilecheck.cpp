/*
 * Checks S-file uploads: the file name's layout, AES-256-CBC decryption with a hex key and IV, the
 * decrypted text's line structure, and SHA-256 hex digests. `DecryptSFile` ends by calling
 * `IsSFileText`, so it returns plain text only when the structure holds as well.
 */
#include "tools/gsissim/sfilecheck.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <memory>
#include <vector>

#include "common/hexdigit.h"

namespace seal::gsissim {
namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kSerialLength = 11;
constexpr std::size_t kDateTimeLength = 10;
constexpr std::size_t kZLength = 4;
constexpr std::string_view kSuffix = "_s.txt";
constexpr std::size_t kEFields = 23;

bool allDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool allAlnum(std::string_view text) {
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
    }
    return true;
}

template <std::size_t N>
bool fromHex(std::string_view text, std::array<unsigned char, N>& out) {
    // The text must be exactly 2·N hex digits. Example: a 32-byte key needs 64 digits, and 63 or
    // 65 are refused.
    if (text.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// Pieces the way the system splits record lines: an empty piece after the
// last separator is not a piece.
std::size_t fieldCount(std::string_view line) {
    std::size_t count = 0;
    std::size_t start = 0;
    // Example: "a;b" gives 2 pieces, "a;b;" also gives 2 because the empty tail is not counted,
    // and "" gives 0.
    for (auto at = line.find(';'); at != std::string_view::npos; at = line.find(';', start)) {
        ++count;
        start = at + 1;
    }
    return start < line.size() ? count + 1 : count;
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::optional<SFileName> ParseSFileName(std::string_view name) {
    // 11 + 10 + 4 + 6 = 31 characters. Example: "ER012345678" + "1234567890" + "0007" + "_s.txt"
    // parses to Z 7.
    constexpr std::size_t length = kSerialLength + kDateTimeLength + kZLength + kSuffix.size();
    if (name.size() != length || name.substr(length - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    const auto serial = name.substr(0, kSerialLength);
    const auto dateTime = name.substr(kSerialLength, kDateTimeLength);
    const auto z = name.substr(kSerialLength + kDateTimeLength, kZLength);
    // Rejecting "0000" keeps every Z at 1 or more.
    if (!allAlnum(serial) || !allDigits(dateTime) || !allDigits(z) || z == "0000") {
        return std::nullopt;
    }
    return SFileName{std::string(serial), std::string(dateTime), std::stoi(std::string(z))};
}

std::optional<std::string> DecryptSFile(std::string_view content, std::string_view keyHex, std::string_view ivHex) {
    // A single trailing CRLF after whole blocks is removed. Example: 50 bytes ending in CRLF
    // become 48 bytes, or three blocks.
    if (content.size() % kBlock == 2 && content.ends_with("\r\n")) {
        content.remove_suffix(2);
    }
    std::array<unsigned char, 32> key{};
    std::array<unsigned char, 16> iv{};
    // An empty or non-block-sized body, a key that is not 64 hex digits, or an IV that is not 32
    // hex digits yields nothing.
    if (content.empty() || content.size() % kBlock != 0 || !fromHex(keyHex, key) || !fromHex(ivHex, iv)) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    // The library's own padding is switched off below, so output never exceeds the input length;
    // the buffer has room for one extra block.
    std::string plain(content.size() + kBlock, '\0');
    int written = 0;
    int last = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) == 1 &&
                    EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                                      reinterpret_cast<const unsigned char*>(content.data()),
                                      static_cast<int>(content.size())) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last) == 1;
    if (!ok) {
        return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(written + last));
    // Trailing NUL bytes, at most one block's worth, are taken as zero padding and removed before
    // the text check.
    std::size_t zeros = 0;
    while (!plain.empty() && plain.back() == '\0' && zeros < kBlock) {
        plain.pop_back();
        ++zeros;
    }
    if (!IsSFileText(plain)) {
        return std::nullopt;
    }
    return plain;
}

bool IsSFileText(std::string_view text) {
    // The required final CRLF also guarantees that each `find` below succeeds, so no line runs to
    // npos.
    if (!text.ends_with("\r\n")) {
        return false;
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    for (const auto line : lines) {
        for (const char c : line) {
            // Any control byte inside a line fails the check, including a lone CR or LF that is
            // not part of a CRLF pair.
            if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') return false;
        }
    }
    // The last line must be non-empty and contain no separators; every line before it must have
    // exactly `kEFields` pieces.
    const auto dLine = lines.back();
    if (dLine.empty() || dLine.find(';') != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (fieldCount(lines[i]) != kEFields) return false;
    }
    return true;
}

std::string Digest(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // A failed digest returns an empty string instead of throwing.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lowercase hex digits, high half first, so a SHA-256 digest gives 64
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace seal::gsissim
