/*
 * Turns a numbered message and its text into a typed station event at the receiver's door. The
 * plain text messages wrap the text unchanged. The unsigned-document and copy messages split their
 * text into two fields. An unknown number, or a text without its separator, gives no event.
 */
#include "sealdesk/core/stationevents.h"

#include <vector>

#include "common/pubfunc.h"
#include "sealdesk/core/stationmessages.h"

namespace seal::station {
namespace {

// Splits at every TAB and keeps empty pieces: a text with no TAB gives one part, and "a\t" gives
// "a" and "".
std::vector<std::string> splitTabs(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto tab = text.find('\t', start);
        parts.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return parts;
        }
        start = tab + 1;
    }
}

}  // namespace

std::optional<StationEvent> EventFromMessage(MessageId msg, const std::string& text) {
    switch (msg) {
        case kMsgLogLine:
            return event::LogLine{text};
        case kMsgLogRecord:
            return event::LogRecord{text};
        case kMsgBalloon:
            return event::Balloon{text};
        case kMsgUnsigned:
            // Fields past the second are ignored; a text with no TAB gives one part and so no
            // event.
            if (const auto parts = splitTabs(text); parts.size() >= 2) {
                return event::Unsigned{parts[1], parts[0]};  // path TAB reason
            }
            return std::nullopt;
        case kMsgCopyRequest:
            // Only the first bar splits, so "a|b|c" gives from "a" and to "b|c"; an empty side is
            // kept as empty.
            if (const auto bar = text.find('|'); bar != std::string::npos) {
                return event::CopyRequest{text.substr(0, bar), text.substr(bar + 1)};
            }
            return std::nullopt;
        default:
            return std::nullopt;  // not a station message: left unanswered
    }
}

}  // namespace seal::station
