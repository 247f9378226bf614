#pragma once

// The status an ESD reports, in the shapes the answers and the status alert
// carry: the three bytes as "%0.3d %0.3d %.3d", the six hexadecimal digits of
// the reply, and the second byte that holds the paper and blocking bits.

#include <cstdint>
#include <optional>
#include <string>

#include "sealdesk/core/deviceops.h"
#include "sealdesk/documents/esdcounters.h"

namespace seal::station {

// The status line of an answer for an ESD that cannot be reached.
inline constexpr const char* kUnreachableStatus = "000 000 008";

struct TEsdStatusRead {
    std::string text = "000 000 000";  // also when the query failed
    std::string hex = "000000";
    std::uint8_t sta2 = 0;
    // The day's counters the same reply carries, when it does.
    std::optional<TEsdDayCounters> counters;
};

// FetchEsdStatus (which also updates the ESD's exception entry) read into the
// three shapes; the defaults above when the query failed or its reply is no status.
TEsdStatusRead ReadEsdStatus(const DeviceContext& context, const std::string& EsdNo);

}  // namespace seal::station
