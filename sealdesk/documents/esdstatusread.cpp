/*
 * Turns one status query into the text, hex and second-byte shapes plus the day counters, and
 * keeps the defaults on a failed query or a reply under six characters.
 */
#include "sealdesk/documents/esdstatusread.h"

#include <string_view>

#include "common/signaturerec.h"

namespace seal::station {

TEsdStatusRead ReadEsdStatus(const DeviceContext& context, const std::string& EsdNo) {
    std::string reply;
    TEsdStatusRead status;
    if (FetchEsdStatus(context, EsdNo, reply) == 0 && reply.size() >= 6) {
        if (const auto text = StatusText(std::string_view(reply).substr(0, 6))) {
            status.text = *text;
            status.hex = reply.substr(0, 6);
            // Hex digits 2 and 3 are the second byte: for example, a reply starting 00A1 gives
            // sta2 0xA1.
            status.sta2 = static_cast<std::uint8_t>(std::stoi(status.hex.substr(2, 2), nullptr, 16));
        }
        // The counters are parsed even when StatusText rejects the first six characters.
        status.counters = ParseDayCounters(reply);
    }
    return status;
}

}  // namespace seal::station
