#pragma once

// The document of `sealdesk queue --json`: what waits in the Request folder
// and where the signing journal has it, the files refused by their names, the
// documents held for a person and those the station could not sign. Whoever
// looked at the folder and the journal fills the report; the document is built
// from it alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sealdesk/core/dm.h"
#include "sealdesk/json/jsontext.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station {

// Where the journal has a waiting command; Waiting when it has no entry.
enum class WaitingStage { Waiting, Signing, Signed, Answering };

struct WaitingCommand {
    std::string path;
    std::string verb;  // the command line; "?" when unreadable
    std::optional<std::int64_t> ageSeconds;  // since the file was last written
    WaitingStage stage = WaitingStage::Waiting;
    std::string esdNo;  // the journal's ESD, when it has one
    std::optional<std::int64_t> journalId;
    std::optional<TJournalEntry> held;  // the journal's entry, when it is held
};

// A file under a command prefix that the station refuses by its name.
struct RefusedCommand {
    std::string file;  // its name as it is
    std::string reason;
};

struct QueueReport {
    std::string requestFolder;
    std::vector<WaitingCommand> commands;  // oldest first
    std::vector<RefusedCommand> refused;   // by name
    std::vector<TJournalEntry> held;       // oldest first, with or without their command files
    std::vector<TUnsignedRow> notSigned;
};

// {"requestFolder", "commands", "refused", "held", "notSigned"}, each list in
// the report's order; times are ISO 8601 local time with the offset.
Json QueueDocument(const QueueReport& report);

}  // namespace seal::station
