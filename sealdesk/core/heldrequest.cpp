/*
 * Builds, parses and describes the one-line retry and release requests. The builder replaces
 * blanks and control bytes in the user name so the line keeps its field count. The parser splits
 * on single spaces, accepts only the exact field counts, then checks the ID with ParseJournalId.
 */
#include "sealdesk/core/heldrequest.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace seal::station {
namespace {

// A byte that would split the line into fields or lines, or hide in it.
bool breaksLine(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // This covers space, every control byte below it, and DEL; bytes above 0x7F pass.
    return byte <= ' ' || byte == 0x7F;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Splitting at each single space keeps empty fields, so "retry  5" gives three parts and fails
    // the count checks.
    for (std::size_t space = line.find(' '); space != std::string_view::npos; space = line.find(' ', start)) {
        parts.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

}  // namespace

std::optional<std::int64_t> ParseJournalId(std::string_view text) {
    // The digit check comes first because from_chars would accept a leading minus sign.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // A value past the int64 range fails in from_chars, and id <= 0 rejects "0" and "000".
    if (error != std::errc() || end != text.data() + text.size() || id <= 0) {
        return std::nullopt;
    }
    return id;
}

std::string HeldRequestLine(const HeldRequest& request) {
    const std::string id = std::to_string(request.id);
    if (request.kind == HeldRequest::Kind::Retry) {
        return "retry " + id;
    }
    // An empty user becomes "?" so the release line still has four fields.
    std::string user = request.user.empty() ? std::string("?") : request.user;
    std::replace_if(user.begin(), user.end(), breaksLine, '_');
    return "release " + id + " " + user + (request.confirmed ? " confirm" : " ask");
}

std::optional<HeldRequest> ParseHeldRequest(std::string_view line) {
    const auto parts = fields(line);
    HeldRequest request;
    // fields always returns at least one part, so parts[0] exists even for an empty line.
    if (parts[0] == "retry" && parts.size() == 2) {
        request.kind = HeldRequest::Kind::Retry;
    } else if (parts[0] == "release" && parts.size() == 4) {
        request.kind = HeldRequest::Kind::Release;
        if (parts[2].empty() || std::any_of(parts[2].begin(), parts[2].end(), breaksLine)) {
            return std::nullopt;
        }
        if (parts[3] != "confirm" && parts[3] != "ask") {
            return std::nullopt;
        }
        request.user = std::string(parts[2]);
        request.confirmed = parts[3] == "confirm";
    } else {
        return std::nullopt;
    }
    // Both forms share this ID check, which runs after the release fields were validated.
    const auto id = ParseJournalId(parts[1]);
    if (!id) {
        return std::nullopt;
    }
    request.id = *id;
    return request;
}

std::string ReleaseOutcomeText(ReleaseOutcome outcome, std::int64_t id) {
    const std::string entry = "Entry " + std::to_string(id);
    switch (outcome) {
        case ReleaseOutcome::Released:
            return entry + " released: answered \"1\", its invoice copied to Unsigned.";
        case ReleaseOutcome::NeedsConfirmation:
            return entry + " not released: it may already hold a signature, and its release was not confirmed.";
        case ReleaseOutcome::NotHeld:
            return entry + " is not held (settled meanwhile, or never held).";
        case ReleaseOutcome::Busy:
            return entry + " not released: the station is settling it right now; try again.";
        case ReleaseOutcome::SignedByEsd:
            return entry + " not released: the ESD signed it; its records are filed as soon as the cause (for "
                           "example a full disk) is fixed: use retry.";
    }
    // Reached only for a value outside the enum, since every listed outcome returns.
    return entry + ": unknown outcome.";
}

}  // namespace seal::station
