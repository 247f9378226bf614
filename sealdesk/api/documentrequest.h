#pragma once

// The body of POST /v1/documents, read strictly before anything reaches the
// road: a JSON object of at most kDocumentBodyLimit bytes with the string
// members "text" and "eData" and the optional "esd", and nothing else. The
// texts arrive in UTF-8 and go to the ESD in CP1253; a character CP1253
// cannot hold is refused, since a fiscal document is never altered silently.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sealdesk/api/apiproblem.h"

namespace seal::api {

// A document is a receipt or an invoice, not a file transfer; the road
// refuses invoices over 16 MiB, and an API body is held whole in memory.
inline constexpr std::size_t kDocumentBodyLimit = 1024 * 1024;

struct TDocumentRequest {
    std::string text;   // CP1253
    std::string eData;  // CP1253, one line
    std::string esd;    // an ESD serial as given, or empty
};

std::variant<TDocumentRequest, TApiProblem> ReadDocumentRequest(std::string_view body);

// The body of POST /v1/commands/{test|x|z}: empty, or a JSON object with
// at most the string member "esd" (the ESD the command is for; empty: all).
std::variant<std::string, TApiProblem> ReadCommandRequest(std::string_view body);

// UTF-8 to CP1253; none when the bytes are not UTF-8 or hold a character
// CP1253 has no byte for.
std::optional<std::string> Utf8ToCp1253(std::string_view utf8);

// What two requests must share to be the same request (a digest of the
// fields as read, so that a client's spacing or member order does not count).
std::string RequestDigest(const TDocumentRequest& request);

}  // namespace seal::api
