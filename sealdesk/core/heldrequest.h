#pragma once

// A person's retry or release of a held document: the request line to the
// station that holds the home (the claim's socket), and what came of it in
// words for the log and the command line. The line:
//
//   retry ID
//   release ID USER confirm|ask
//
// ID is the journal entry's (decimal digits, above 0), USER the
// operating-system user who asked (no blank or control character), "confirm"
// that the person accepted the risk of an entry that may hold a signature.
// Fields are separated by one space; anything else is not a request of this kind.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sealdesk/core/station.h"

namespace seal::station {

struct HeldRequest {
    enum class Kind { Retry, Release };
    Kind kind = Kind::Retry;
    std::int64_t id = 0;
    std::string user;  // Release only
    bool confirmed = false;  // Release only
};

// The line to send (without its line break). A user name with blanks or
// control characters has each replaced by '_', so the line stays one request.
std::string HeldRequestLine(const HeldRequest& request);

// The request a line holds; nothing when it is not exactly one of the two forms.
std::optional<HeldRequest> ParseHeldRequest(std::string_view line);

// A journal ID as a person or a request writes it: decimal digits only, above
// 0, within range; nothing for anything else.
std::optional<std::int64_t> ParseJournalId(std::string_view text);

// What became of a release, in English ("Entry 12 released: ...").
std::string ReleaseOutcomeText(ReleaseOutcome outcome, std::int64_t id);

}  // namespace seal::station
