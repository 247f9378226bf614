#pragma once

// Errors of the station's HTTP API as problem documents
// (application/problem+json): a stable type per kind of error, so that a
// client decides by the type and shows the detail.

#include <string>

namespace seal::api {

struct TApiProblem {
    int status = 400;
    std::string type;    // the last part of the type URI: "malformed-body", "unknown-esd", ...
    std::string title;   // the same for every problem of the type
    std::string detail;  // this occurrence, in words
};

inline constexpr const char* kProblemContentType = "application/problem+json";

// The problem document's text.
std::string ProblemJson(const TApiProblem& problem);

TApiProblem BadRequest(std::string type, std::string title, std::string detail);
TApiProblem Unauthorized();
TApiProblem NotFound(std::string detail);

}  // namespace seal::api
