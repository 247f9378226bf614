#pragma once

// What the station's threads tell its receiver, as types. Inside the station
// an event is posted as itself; the numbered messages of the device library
// (its pipe) and of the shared helpers (log lines, log records, unsigned
// documents, copy requests, balloons, signature rows) become events at the
// receiver's door.

#include <optional>
#include <string>
#include <variant>

#include "platform/messages.h"

namespace seal::station::event {

struct ShowStation {};
struct HideToTray {};
struct LogLine {
    std::string text;
};
struct LogRecord {
    std::string text;
};
struct Balloon {
    std::string text;
};
// code: "0" (reachable) or "1" (not), then the six status digits.
struct ExtraStatus {
    std::string serial;
    std::string code;
};
// The ESD holds closed days 1..count whose Z records no client fetched.
struct PreviousZ {
    std::string serial;
    int count = 0;
};
struct ConnectionStatus {
    std::string serial;
    std::string text;
};
// The activity timer asks whether the ESD has been idle.
struct CheckActivity {
    std::string serial;
};
// The ESD is in use now.
struct EsdActivity {
    std::string serial;
};
struct Unsigned {
    std::string reason;
    std::string path;
};
// when: "ddmmyyyyhhnn".
struct Warn48h {
    std::string serial;
    std::string when;
};
struct CopyRequest {
    std::string from;
    std::string to;
};

}  // namespace seal::station::event

namespace seal::station {

using StationEvent =
    std::variant<event::ShowStation, event::HideToTray, event::LogLine, event::LogRecord, event::Balloon,
                 event::ExtraStatus, event::PreviousZ, event::ConnectionStatus,
                 event::CheckActivity, event::EsdActivity, event::Unsigned, event::Warn48h, event::CopyRequest>;

// The event a numbered message stands for; none for a number the station
// does not take, or a text too short for its number.
std::optional<StationEvent> EventFromMessage(MessageId msg, const std::string& text);

}  // namespace seal::station
