/*
 * Checks one ESD once: it opens a conversation, probes the ESD and reads its status only when it
 * answers, then posts the events that result and stamps the ESD's activity. In test mode only the
 * 48-hour warning is posted, and no other event. Any exception is logged and ends the check, so
 * the activity stamp is skipped.
 */
#include "sealdesk/road/statuscheck.h"

#include <exception>

#include "common/esdstatusreply.h"
#include "common/pubfunc.h"
#include "sealdesk/core/esdstatustext.h"

namespace seal::station {

void CheckEsdStatus(Station& station, const TCommInfoRec& esd) {
    const std::string& serial = esd.EsdNo;
    const bool testMode = station.testMode();
    try {
        EsdDevice& device = station.device();
        bool reachable = false;
        std::optional<TEsdStatusReply> status;
        {
            // The conversation belongs to this inner block and ends before any event is posted.
            const EsdConversation talk = device.talk(esd);
            reachable = device.probe(talk);
            if (reachable) {
                status = device.status(talk);
            }
        }
        std::string text;
        if (!reachable) {
            text = EsdDisconnectText(serial);
            if (!testMode) {
                station.post(event::ExtraStatus{serial, "1000000"});
            }
        } else if (status && status->bytes) {
            if (!status->warning48h.empty()) {
                station.post(event::Warn48h{serial, status->warning48h});
            }
            // A zNo of 5 posts Z 4; a zNo of 1 posts nothing, because no day comes before it.
            if (!testMode && status->unfetchedZ && status->counters && status->counters->zNo > 1) {
                station.post(event::PreviousZ{serial, status->counters->zNo - 1});
            }
            if (!testMode) {
                station.post(event::ExtraStatus{serial, "0" + status->hex()});
            }
            // Only the third status byte is used for the shown text.
            text = EsdStatusText(serial, (*status->bytes)[2], LoadStatusBitTexts());
        }
        if (!testMode) {
            station.post(event::ConnectionStatus{serial, text});
        }
        station.state().StampEsdActivity(serial);
    } catch (const std::exception& error) {
        LogLine(std::string("TCheckEsdStatusThd.Execute:") + error.what());
    }
}

}  // namespace seal::station
