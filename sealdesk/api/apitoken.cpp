/*
 * Keeps the API's bearer token in Data/api.token under the home. ReadApiToken takes the file's
 * first line and accepts it only as 64 uppercase hexadecimal digits, EnsureApiToken writes a fresh
 * token readable by its owner only, and BearerMatches checks a request's header against it.
 */
#include "sealdesk/api/apitoken.h"

#include <openssl/crypto.h>

#include "common/pubfunc.h"
#include "platform/files.h"

namespace seal::api {
namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::string_view kBearer = "Bearer ";

bool isToken(std::string_view text) {
    // Only uppercase digits pass, so a lowercase token in the file reads as none.
    return text.size() == 2 * kTokenBytes && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

}  // namespace

std::string ApiTokenPath(const std::string& home) { return home + "Data/api.token"; }

std::optional<std::string> ReadApiToken(const std::string& home) {
    auto bytes = readFileBytes(ApiTokenPath(home));
    if (!bytes) {
        return std::nullopt;
    }
    const auto end = bytes->find_first_of("\r\n");
    // When there is no line break, npos leaves the bytes whole; the newline that EnsureApiToken
    // writes is cut off here.
    bytes->resize(std::min(end, bytes->size()));
    return isToken(*bytes) ? bytes : std::nullopt;
}

std::optional<std::string> EnsureApiToken(const std::string& home, bool replace) {
    if (!replace) {
        if (auto token = ReadApiToken(home)) {
            return token;
        }
    }
    std::string token = RandomHex(static_cast<int>(kTokenBytes));
    // The fresh token is checked too: anything but 64 uppercase digits writes nothing and gives
    // none.
    if (!isToken(token) || !writeFileReplacing(ApiTokenPath(home), token + "\n", kOwnerOnlyMode)) {
        return std::nullopt;
    }
    return token;
}

bool BearerMatches(std::string_view authorization, std::string_view token) {
    if (token.empty() || authorization.substr(0, kBearer.size()) != kBearer) {
        return false;
    }
    const std::string_view given = authorization.substr(kBearer.size());
    // The lengths are no secret (every token has 64 digits); the digits are.
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

}  // namespace seal::api
