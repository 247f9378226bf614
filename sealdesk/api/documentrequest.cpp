/*
 * Reads the API's request bodies before anything is staged. ReadDocumentRequest checks the size
 * first and then parses without exceptions. It accepts only the string members text, eData and
 * esd, requires text and eData, converts both to CP1253 with iconv, and demands that eData be one
 * non-empty line. ReadCommandRequest does the same for a body that holds only esd. RequestDigest
 * gives the SHA-256 of the converted fields in lowercase hex, which Submit compares on a retry.
 */
#include "sealdesk/api/documentrequest.h"

#include <iconv.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>

namespace seal::api {
namespace {

using nlohmann::json;

// Every structural refusal shares the type "malformed-body" and differs only in its detail text.
TApiProblem malformed(std::string detail) {
    return BadRequest("malformed-body", "The request body is not a valid document", std::move(detail));
}

}  // namespace

std::optional<std::string> Utf8ToCp1253(std::string_view utf8) {
    iconv_t converter = iconv_open("CP1253", "UTF-8");
    // When no converter can be opened, the result is the same as for an unconvertible character.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Each CP1253 byte comes from one UTF-8 character of one to four bytes, so a two-byte Greek
    // letter becomes one byte.
    std::string out(utf8.size(), '\0');  // never more bytes than UTF-8 has
    // iconv takes char** but only reads the input.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    // Without //TRANSLIT or //IGNORE, iconv stops at the first character the
    // target cannot hold (EILSEQ) and at a byte that is not UTF-8.
    const std::size_t converted = iconv(converter, &in, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    // Any error, including a UTF-8 sequence cut off at the end, leaves input unread.
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    // Shrinks the output to the bytes written.
    out.resize(out.size() - outLeft);
    return out;
}

std::variant<TDocumentRequest, TApiProblem> ReadDocumentRequest(std::string_view body) {
    // The size is checked before parsing, so an oversized body is never parsed.
    if (body.size() > kDocumentBodyLimit) {
        return TApiProblem{400, "body-too-large", "The request body is too large",
                           "at most " + std::to_string(kDocumentBodyLimit) + " bytes"};
    }
    // With the third argument false, invalid JSON yields a discarded value instead of throwing.
    const json document = json::parse(body, nullptr, false);
    if (document.is_discarded()) {
        return malformed("the body is not JSON");
    }
    if (!document.is_object()) {
        return malformed("the body is not a JSON object");
    }
    // Unknown or non-string members are refused before missing ones, so {"x":1} reports "x" rather
    // than "text".
    for (const auto& [name, value] : document.items()) {
        if (name != "text" && name != "eData" && name != "esd") {
            return malformed("unknown member \"" + name + "\"");
        }
        if (!value.is_string()) {
            return malformed("\"" + name + "\" must be a string");
        }
    }
    for (const char* required : {"text", "eData"}) {
        if (!document.contains(required)) {
            return malformed(std::string("\"") + required + "\" is missing");
        }
    }
    TDocumentRequest request;
    const auto text = Utf8ToCp1253(document["text"].get_ref<const std::string&>());
    if (!text) {
        return BadRequest("character-outside-cp1253", "A character cannot be sent to the ESD",
                          "\"text\" holds a character the ESD's code page (CP1253) has no byte for");
    }
    const auto eData = Utf8ToCp1253(document["eData"].get_ref<const std::string&>());
    if (!eData) {
        return BadRequest("character-outside-cp1253", "A character cannot be sent to the ESD",
                          "\"eData\" holds a character the ESD's code page (CP1253) has no byte for");
    }
    // Both checks run on the converted bytes. A CR or LF anywhere refuses the value, and so does
    // an empty value.
    if (eData->find_first_of("\r\n") != std::string::npos || eData->empty()) {
        return malformed("\"eData\" must be one line of E data");
    }
    request.text = *text;
    request.eData = *eData;
    // esd is kept as sent, without conversion. When it is absent it stays empty and no ESD is
    // named; when it is present it must be non-empty.
    if (document.contains("esd")) {
        request.esd = document["esd"].get<std::string>();
        if (request.esd.empty() || request.esd.find_first_of("\r\n") != std::string::npos) {
            return malformed("\"esd\" must be an ESD serial");
        }
    }
    return request;
}

std::variant<std::string, TApiProblem> ReadCommandRequest(std::string_view body) {
    // An empty or whitespace-only body means all ESDs. It is accepted before the size check,
    // whatever its length.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return std::string();
    }
    if (body.size() > kDocumentBodyLimit) {
        return TApiProblem{400, "body-too-large", "The request body is too large",
                           "at most " + std::to_string(kDocumentBodyLimit) + " bytes"};
    }
    const json document = json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return malformed("the body is not a JSON object");
    }
    for (const auto& [name, value] : document.items()) {
        if (name != "esd") {
            return malformed("unknown member \"" + name + "\"");
        }
        if (!value.is_string()) {
            return malformed("\"esd\" must be a string");
        }
    }
    // Unlike the document body, here a present but empty "esd" is accepted and also means all
    // ESDs.
    const std::string esd = document.value("esd", std::string());
    if (esd.find_first_of("\r\n") != std::string::npos) {
        return malformed("\"esd\" must be an ESD serial");
    }
    return esd;
}

std::string RequestDigest(const TDocumentRequest& request) {
    // NUL separators keep field boundaries, so ("ab","c","") hashes "ab\0c\0" and ("a","bc","")
    // hashes "a\0bc\0".
    std::string fields = request.text;
    for (const std::string* field : {&request.eData, &request.esd}) {
        fields += '\0';
        fields += *field;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(fields.data(), fields.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0xa5 gives "a5"; SHA-256's 32 bytes give 64 characters.
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

}  // namespace seal::api
