#pragma once

// A document's answer as the API gives it: the lines the road wrote for it
// (those of a Request-folder answer, then line 1 as the document itself had
// it before the fleet code) read into JSON, with the record files the
// signature was filed in. Texts go from CP1253 to UTF-8.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace seal::api {

// recordRoot: the record tree's folder (the station's abcFile setting).
nlohmann::ordered_json DocumentAnswer(std::string_view answerBytes, const std::string& recordRoot);

// CP1253 bytes as UTF-8 text.
std::string Cp1253ToUtf8(std::string_view cp1253);

}  // namespace seal::api
