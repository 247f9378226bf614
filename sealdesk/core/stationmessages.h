#pragma once

// The numbers of the messages that threads and the device library send to the
// station's receiver (the window-message numbers of the original system; a
// peer reading the library's pipe sees the same ids). Payloads are texts.

#include "common/pubfunc.h"
#include "platform/messages.h"

namespace seal::station {

inline constexpr MessageId kMsgShowStation = 0x1400;     // none: bring the station forward
// 0x1401 log line: kMsgLogLine (common/pubfunc.h)
inline constexpr MessageId kMsgExtraStatus = 0x1403;     // serial(11) + status code(7)
inline constexpr MessageId kMsgBalloon = 0x1406;         // text
inline constexpr MessageId kMsgPreviousZ = 0x1407;       // serial(11) + count(4 digits)
inline constexpr MessageId kMsgSignRecord = 0x1410;      // signDate TAB signTime TAB signature TAB docName
inline constexpr MessageId kMsgConnectionStatus = 0x1411;  // serial(11) + status text
inline constexpr MessageId kMsgCheckActivity = 0x1412;   // serial
inline constexpr MessageId kMsgEsdActivity = 0x1413;     // serial
inline constexpr MessageId kMsgHideToTray = 0x1414;      // none
// 0x1416 log record: kMsgLogRecord; 0x1417 unsigned document: kMsgUnsigned
inline constexpr MessageId kMsgWarn48h = 0x1419;         // serial(11) + ddmmyyyyhhnn
// 0x1420 file copy: kMsgCopyRequest

// Serials travel in messages as their first 11 characters.
inline constexpr std::size_t kSerialLength = 11;

}  // namespace seal::station
