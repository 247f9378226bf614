#pragma once

// POST /v1/commands/{test|x|z}: the "?", "X" or "Z" command handed to the
// road through the API's folder, for one ESD or every ESD, and each ESD's
// answer taken back from the API's folder (never the business programs'
// Answer folder). The road journals the command per ESD as it does a
// Request-folder command, so a stop in between answers each ESD once and
// never issues a Z twice; a client that went away leaves its answers, which
// are removed once they are a day old.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seal::api {

struct TEsdCommandAnswer {
    std::string esdNo;
    std::vector<std::string> lines;  // CP1253
};

struct TCommandOutcome {
    bool complete = false;  // every ESD answered before the deadline
    std::vector<TEsdCommandAnswer> answers;
};

// verb "?", "X" or "Z"; esds the ESDs that answer (the one named, or all).
// None when the command could not be handed over.
std::optional<TCommandOutcome> RunApiCommand(const std::string& home, std::string_view verb, const std::string& esd,
                                             const std::vector<std::string>& esds,
                                             std::chrono::steady_clock::time_point deadline);

}  // namespace seal::api
