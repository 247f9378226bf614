/*
 * Reads the open day's number and its signature count from fixed positions of the ESD's status
 * text, and fetches that text from the device under the shared status-fetch lock.
 */
#include "sealdesk/documents/esdcounters.h"

#include <mutex>

#include "common/pubfunc.h"
#include "sealapi/sealapi.h"

namespace seal::station {
namespace {

std::optional<int> digitsAt(std::string_view text, std::size_t position, std::size_t count) {
    // A text that is too short gives none rather than a partial number; for example, a
    // 15-character text fails for zNo, which needs 16.
    if (text.size() < position + count) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text.substr(position, count)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        // Six digits reach at most 999999, well inside int.
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<TEsdDayCounters> ParseDayCounters(std::string_view statusOutput) {
    const auto signatures = digitsAt(statusOutput, 6, 6);
    const auto zNo = digitsAt(statusOutput, 12, 4);
    if (!signatures || !zNo) {
        return std::nullopt;
    }
    return TEsdDayCounters{*zNo, *signatures};
}

std::optional<TEsdDayCounters> ReadDayCounters(const std::string& serial) {
    char output[1024] = {};
    // The status-fetch lock serialises this GetESDStatus call with every other call that takes the
    // same lock.
    std::lock_guard lock(StatusFetchLock());
    if (GetESDStatus(serial.c_str(), output) != 0) {
        return std::nullopt;
    }
    return ParseDayCounters(output);
}

}  // namespace seal::station
