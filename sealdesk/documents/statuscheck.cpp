/*
 * Polling one ESD's status: if the ESD is reachable its status reply is fetched, and warnings are
 * posted to the station, along with a pending earlier Z record and the six status digits. A status
 * text is then built from the reply's second byte. An unreachable ESD is marked as an exception on
 * the station state and reported as disconnected. In test mode those posts are skipped, and the
 * 48-hour warning is the only post that is sent. Any std::exception is logged, and the activity
 * stamp is then skipped.
 */
#include "sealdesk/documents/statuscheck.h"

#include <cstdio>
#include <exception>

#include "common/hexdigit.h"
#include "common/pubfunc.h"
#include "sealdesk/core/deviceops.h"
#include "sealdesk/core/esdstatustext.h"
#include "sealdesk/core/stationmessages.h"

namespace seal::station {
namespace {

// The GetESDStatus output: six status digits, the day's signatures (6), the
// open day (4), the flag of a Z record no client fetched (1), the 48-hour
// warning's "ddmmyyyyhhnn" (12).
constexpr std::size_t kOpenDay = 12;
// The full layout needs 29 characters; shorter replies of at least six simply skip the parts they
// lack.
constexpr std::size_t kUnfetchedZFlag = 16;
constexpr std::size_t kWarning48h = 17;
constexpr std::size_t kWarningLength = 12;

// Two hex characters to a byte: "3F" gives 63. If either character is not a hex digit the result
// is 0. The caller's size check of six covers position 2.
std::uint8_t byteAt(const std::string& reply, std::size_t position) {
    const int high = HexDigitValue(reply[position]);
    const int low = HexDigitValue(reply[position + 1]);
    return static_cast<std::uint8_t>(high < 0 || low < 0 ? 0 : high * 16 + low);
}

}  // namespace

void CheckEsdStatus(Station& station, const TCommInfoRec& esd) {
    const std::string& serial = esd.EsdNo;
    const bool testMode = station.testMode();
    try {
        const DeviceContext context = station.deviceContext();
        EsdState& state = station.state();
        std::string text;
        if (CheckEsdReachable(context, esd)) {
            std::string reply;
            if (FetchEsdStatus(context, serial, reply) == 0 && reply.size() >= 6) {
                if (reply.size() >= kWarning48h + kWarningLength) {
                    const std::string warning = reply.substr(kWarning48h, kWarningLength);
                    // Twelve zeros mean there is no warning to post.
                    if (warning != std::string(kWarningLength, '0')) {
                        station.post(kMsgWarn48h, serial + warning);
                    }
                }
                if (!testMode && reply.size() > kUnfetchedZFlag && reply[kUnfetchedZFlag] == '1') {
                    // std::stoi can throw on a non-numeric day; the catch below logs it.
                    const int openDay = std::stoi(reply.substr(kOpenDay, 4));
                    if (openDay > 1) {
                        char count[16];
                        // The earlier day's number, zero-padded: an open day of 43 posts "0043" −
                        // 1 = "0042". A day of 1 has no earlier day, so nothing is posted.
                        std::snprintf(count, sizeof count, "%04d", openDay - 1);
                        station.post(kMsgPreviousZ, serial + count);
                    }
                }
                if (!testMode) {
                    station.post(kMsgExtraStatus, serial + "0" + reply.substr(0, 6));
                }
                text = EsdStatusText(serial, byteAt(reply, 2), LoadStatusBitTexts());
            }
        } else {
            // The second code passed depends on whether the state holds more than one ESD.
            state.SetEsdException(serial, 0, state.EsdCount() <= 1 ? 0 : 8, 0);
            text = EsdDisconnectText(serial);
            if (!testMode) {
                // "1" and six zeros stand where a reachable ESD's flag "0" and status digits go.
                station.post(kMsgExtraStatus, serial + "1" + "000000");
            }
        }
        if (!testMode) {
            station.post(kMsgConnectionStatus, serial + text);
        }
        // Reached on both branches, even when the status fetch failed.
        state.StampEsdActivity(serial);
    } catch (const std::exception& error) {
        LogLine(std::string("TCheckEsdStatusThd.Execute:") + error.what());
    }
}

}  // namespace seal::station
