#pragma once

// The API's bearer token: 32 random bytes as 64 hexadecimal digits in a file
// of the home readable by its owner only. It is printed once, by
// "sealdesk api token", for the person who sets up a client; it is never
// logged, and a request's token is compared in constant time.

#include <optional>
#include <string>
#include <string_view>

namespace seal::api {

std::string ApiTokenPath(const std::string& home);

// The home's token; none when there is none (or it cannot be read).
std::optional<std::string> ReadApiToken(const std::string& home);

// The home's token, made when there is none or when replace is set; none when
// it cannot be written.
std::optional<std::string> EnsureApiToken(const std::string& home, bool replace);

// True when the Authorization header's value is "Bearer " + token; the
// comparison takes the same time wherever the two differ.
bool BearerMatches(std::string_view authorization, std::string_view token);

}  // namespace seal::api
