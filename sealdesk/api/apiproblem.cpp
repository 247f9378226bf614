#include "sealdesk/api/apiproblem.h"

#include <nlohmann/json.hpp>

namespace seal::api {

std::string ProblemJson(const TApiProblem& problem) {
    nlohmann::ordered_json document;
    document["type"] = "urn:sealdesk:problem:" + problem.type;
    document["title"] = problem.title;
    document["status"] = problem.status;
    if (!problem.detail.empty()) {
        document["detail"] = problem.detail;
    }
    // Details quote what a client sent, which need not be UTF-8.
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

TApiProblem BadRequest(std::string type, std::string title, std::string detail) {
    return {400, std::move(type), std::move(title), std::move(detail)};
}

TApiProblem Unauthorized() {
    // Nothing more: a caller without the token learns nothing of the station.
    return {401, "unauthorized", "A valid bearer token is required", {}};
}

TApiProblem NotFound(std::string detail) { return {404, "not-found", "No such resource", std::move(detail)}; }

}  // namespace seal::api
