#pragma once

// What every export needs at its edge: no exception may cross into the
// caller, input strings may be NULL, and output texts must stay inside the
// caller's buffer.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "common/esdserial.h"
#include "common/pubfunc.h"

namespace seal {

// The text of a caller's string; NULL reads as empty.
inline std::string In(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// A serial argument by the device exports' rule: trimmed.
inline EsdSerial TrimmedSerial(const char* esdNo) { return EsdSerial::Trimmed(In(esdNo)); }
// A serial argument as given, for the exports that compare without trimming.
inline EsdSerial ExactSerial(const char* esdNo) { return EsdSerial::AsGiven(In(esdNo)); }

// Copies at most minimumSize - 1 characters and no NUL, so a zero-filled
// buffer of the documented size always ends with one.
inline void CopyOut(char* buffer, std::size_t minimumSize, std::string_view text) {
    if (buffer == nullptr || minimumSize == 0) {
        return;
    }
    const std::size_t count = text.size() < minimumSize ? text.size() : minimumSize - 1;
    std::memcpy(buffer, text.data(), count);
}

// Runs body and returns its result; any exception becomes failure.
template <typename Body>
auto Guarded(int failure, Body&& body) noexcept -> int {
    try {
        return body();
    } catch (const std::exception& error) {
        try {
            LogLine(std::string("Export failed: ") + error.what());
        } catch (...) {
        }
    } catch (...) {
    }
    return failure;
}

}  // namespace seal
