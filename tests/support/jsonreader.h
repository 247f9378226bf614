#pragma once

// A strict reader of one JSON document, for tests of programs that print
// JSON: it refuses what a JSON parser elsewhere would refuse (raw control
// characters or bytes that are not UTF-8 in a string, trailing commas, text
// after the document), so a test that reads a document proves it valid.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace seal::test {

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<std::pair<std::string, JsonValue>>;  // in document order

    JsonValue() = default;
    template <typename T>
    explicit JsonValue(T value) : value_(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
    // The member's value, a null value when the object lacks it or this is no object.
    const JsonValue& operator[](std::string_view name) const;
    // The array's items; none when this is no array.
    const Array& items() const;
    // The string (UTF-8, escapes resolved); "" for anything else.
    std::string text() const;
    // The number; nothing for anything else.
    std::optional<double> number() const;
    // The truth value; nothing for anything else.
    std::optional<bool> truth() const;

private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value_ = nullptr;
};

// The document, or nothing when the text is not exactly one valid JSON value.
std::optional<JsonValue> ReadJson(std::string_view text);

}  // namespace seal::test
