// Feeds arbitrary bytes to the reader of POST /v1/documents' body: any program
// that holds the token sends them. A body it refuses must come back as a
// problem document that can be written; a body it takes must give the road
// only what the ESD can take, unaltered: texts whose every byte is CP1253 and
// that read back as the members sent, and exactly one line of E data.
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sealdesk/api/apiproblem.h"
#include "sealdesk/api/documentrequest.h"

namespace {

using nlohmann::json;

// The bytes read as CP1253 into UTF-8; none when one of them is a byte
// CP1253 leaves undefined. Written apart from the reader's own conversion, so
// that each checks the other.
std::optional<std::string> fromCp1253(std::string_view cp1253) {
    iconv_t converter = iconv_open("UTF-8", "CP1253");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        __builtin_trap();
    }
    std::string out(cp1253.size() * 3, '\0');
    char* in = const_cast<char*>(cp1253.data());
    std::size_t inLeft = cp1253.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t converted = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

bool isDigest(const std::string& digest) {
    return digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void checkRefusal(const seal::api::TApiProblem& problem) {
    if (problem.status != 400 || problem.type.empty()) {
        __builtin_trap();
    }
    // The server sends it as it is; a text that cannot be written would end the request with an exception.
    if (json::parse(seal::api::ProblemJson(problem), nullptr, false).is_discarded()) {
        __builtin_trap();
    }
}

void checkRequest(std::string_view body, const seal::api::TDocumentRequest& request) {
    const json sent = json::parse(body, nullptr, false);
    if (sent.is_discarded() || !sent.is_object() || !sent.contains("text") || !sent.contains("eData")) {
        __builtin_trap();
    }
    if (fromCp1253(request.text) != sent["text"].get<std::string>() ||
        fromCp1253(request.eData) != sent["eData"].get<std::string>()) {
        __builtin_trap();
    }
    if (request.eData.empty() || request.eData.find_first_of("\r\n") != std::string::npos) {
        __builtin_trap();
    }
    if (request.esd != (sent.contains("esd") ? sent["esd"].get<std::string>() : std::string())) {
        __builtin_trap();
    }
    if (!isDigest(seal::api::RequestDigest(request))) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto read = seal::api::ReadDocumentRequest(body);
    if (const auto* problem = std::get_if<seal::api::TApiProblem>(&read)) {
        checkRefusal(*problem);
    } else {
        checkRequest(body, std::get<seal::api::TDocumentRequest>(read));
    }
    return 0;
}
