#include "sealdesk/core/stationevents.h"

#include <vector>

#include "common/pubfunc.h"
#include "sealdesk/core/stationmessages.h"

namespace seal::station {
namespace {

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

// Serials travel in messages as their first 11 characters, the rest follows.
std::string serialOf(const std::string& text) { return text.substr(0, std::min(text.size(), kSerialLength)); }
std::string afterSerial(const std::string& text) {
    return text.size() > kSerialLength ? text.substr(kSerialLength) : std::string();
}

std::optional<int> fourDigits(const std::string& text) {
    if (text.size() < 4) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text.substr(0, 4)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<StationEvent> EventFromMessage(MessageId msg, const std::string& text) {
    switch (msg) {
        case kMsgShowStation:
            return event::ShowStation{};
        case kMsgHideToTray:
            return event::HideToTray{};
        case kMsgLogLine:
            return event::LogLine{text};
        case kMsgLogRecord:
            return event::LogRecord{text};
        case kMsgBalloon:
            return event::Balloon{text};
        case kMsgExtraStatus:
            return event::ExtraStatus{serialOf(text), afterSerial(text)};
        case kMsgPreviousZ:
            if (const auto count = fourDigits(afterSerial(text))) {
                return event::PreviousZ{serialOf(text), *count};
            }
            return std::nullopt;
        case kMsgSignRecord:
            if (const auto parts = splitTabs(text); parts.size() >= 4) {
                return event::SignRecord{parts[0], parts[1], parts[2], parts[3]};
            }
            return std::nullopt;
        case kMsgConnectionStatus:
            return event::ConnectionStatus{serialOf(text), afterSerial(text)};
        case kMsgCheckActivity:
            return event::CheckActivity{text};
        case kMsgEsdActivity:
            return event::EsdActivity{text};
        case kMsgUnsigned:
            if (const auto parts = splitTabs(text); parts.size() >= 2) {
                return event::Unsigned{parts[1], parts[0]};  // path TAB reason
            }
            return std::nullopt;
        case kMsgWarn48h:
            return event::Warn48h{serialOf(text), afterSerial(text)};
        case kMsgCopyRequest:
            if (const auto bar = text.find('|'); bar != std::string::npos) {
                return event::CopyRequest{text.substr(0, bar), text.substr(bar + 1)};
            }
            return std::nullopt;
        default:
            return std::nullopt;  // not a station message: left unanswered
    }
}

}  // namespace seal::station
