#pragma once

// What every JSON document of the station is made of: texts in UTF-8,
// counters as numbers, members in the order they were added, and one line
// to print. The command line's --json forms use it, and so will every other
// program part that hands the same documents out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace seal::station {

// Members keep the order they were added in, so a document reads as the
// station lays it out rather than sorted by name.
using Json = nlohmann::ordered_json;

// The text in UTF-8: a text that is already valid UTF-8 is kept, any other is
// read as CP1253 (the station's own 8-bit texts) and converted; bytes CP1253
// leaves undefined become '?'. The result is always valid UTF-8.
std::string Utf8Text(std::string_view text);

// The text as a JSON string (Utf8Text). Every text of a document goes in this
// way: a JSON string holding bytes that are not UTF-8 cannot be written.
Json JsonText(std::string_view text);
// JsonText of the text, null for nothing.
Json JsonTextOrNull(const std::optional<std::string>& text);
// The number, null for nothing.
Json JsonNumberOrNull(const std::optional<std::int64_t>& number);

// The station keeps counters and Z numbers as digit texts ("0001"); documents
// give them as numbers. Nothing when the text is not all decimal digits.
std::optional<std::int64_t> DecimalNumber(std::string_view digits);

// The document on one line, ended by a line break. It never throws: texts that
// went in through JsonText are valid UTF-8 already, and a string that did not
// has its invalid bytes replaced by U+FFFD rather than end the program.
std::string JsonLine(const Json& document);

}  // namespace seal::station
