#pragma once

// One JSON document written as it is built, for the commands' --json forms
// that monitoring scripts read. Texts come out as valid UTF-8 whatever bytes
// they hold: a text that is already valid UTF-8 is kept, any other is read as
// CP1253 (the station's own 8-bit texts) and converted; bytes CP1253 leaves
// undefined become '?'. Quotes, backslashes and control characters are
// escaped.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace seal::station::cli {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the open object.
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(std::int64_t number);
    void value(bool flag);
    void null();

    // key(name), then the value (null for an empty optional).
    template <typename T>
    void member(std::string_view name, const T& item) {
        key(name);
        value(item);
    }
    template <typename T>
    void member(std::string_view name, const std::optional<T>& item) {
        key(name);
        item ? value(*item) : null();
    }

    // Ends the document with a line break; call once, after the outermost end.
    void finish();

private:
    // The comma before every value but the first of its object or array.
    void separate();

    std::ostream& out_;
    std::vector<bool> firstInLevel_;
    bool afterKey_ = false;
};

// The text as a quoted JSON string (see the class comment for its encoding).
std::string JsonString(std::string_view text);

// The station keeps counters and Z numbers as digit texts ("0001"); monitoring
// gets them as numbers. Nothing when the text is not all decimal digits.
std::optional<std::int64_t> DecimalNumber(std::string_view digits);

}  // namespace seal::station::cli
