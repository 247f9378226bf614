#pragma once

// The numbers of the messages that reach the station's receiver as numbers:
// those the shared helpers post (log lines, log records, unsigned documents
// and copies in common/pubfunc.h, and the balloon) and that a peer reading the
// device library's pipe sees (the window-message numbers of the original
// system). Payloads are texts. Inside the station every other event is posted
// as itself (stationevents.h).

#include "common/pubfunc.h"
#include "platform/messages.h"

namespace seal::station {

inline constexpr MessageId kMsgBalloon = 0x1406;     // text

}  // namespace seal::station
