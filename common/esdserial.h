#pragma once

// The serial number that names one ESD: the key of the connection registry and
// the first part of every record folder and file name of that ESD. A serial is
// read once, where it enters the library, by the lookup rule of that entry
// point; from then on the same value finds the ESD and names its records, so
// a document can never be filed under a spelling the registry does not hold.

#include <string>
#include <string_view>

#include "common/blanks.h"

namespace seal {

class EsdSerial {
public:
    EsdSerial() = default;

    // Blanks and control characters removed from both ends: the rule of the
    // device exports.
    static EsdSerial Trimmed(std::string_view text) { return EsdSerial(TrimBlanks(text)); }
    // Exactly as the caller wrote it: the rule of the exports that compare
    // without trimming.
    static EsdSerial AsGiven(std::string_view text) { return EsdSerial(text); }

    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

    bool operator==(const EsdSerial&) const = default;

private:
    explicit EsdSerial(std::string_view text) : text_(text) {}

    std::string text_;
};

}  // namespace seal
