// sealdesk queue retry|release ID: a person's answer to a held document. With
// a station running for the home the request goes to it through the home's
// claim; the claim answers only who holds the home, so what can be decided
// from the journal is decided here first, and the outcome is read back from
// the journal. Without a station the release is done here, under the
// station's claim, and a retry waits for the station's next start.

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/instance.h"
#include "sealdesk/cli/commands.h"
#include "sealdesk/cli/jobstation.h"
#include "sealdesk/core/heldrequest.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station::cli {
namespace {

// How long the outcome is looked for in the journal once the station took the request.
constexpr std::chrono::seconds kOutcomeWait{10};
constexpr std::chrono::milliseconds kOutcomePoll{200};

constexpr const char* kSignatureRisk =
    "it reached the ESD and the ESD's record of it could not be read back. If the ESD did sign it, answering "
    "\"1\" lets the business program sign it again: twice. Release it only when you know the ESD did not sign it "
    "(--confirm-unsigned)";
constexpr const char* kSignedByEsd =
    "the ESD signed it; its records are filed as soon as the cause (for example a full disk) is fixed: use retry";

// Who asked, for the log records: the operating-system user.
std::string operatingSystemUser() {
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_name != nullptr) {
        return user->pw_name;
    }
    const char* name = std::getenv("USER");
    return name != nullptr && *name != '\0' ? name : "uid " + std::to_string(::geteuid());
}

std::optional<TJournalEntry> heldEntry(const std::string& home, std::int64_t id) {
    SignJournal journal(home);
    auto entry = journal.Get(id);
    return entry && !entry->heldReason.empty() ? entry : std::nullopt;
}

// Why a release of the entry is refused before it is asked; empty when it may be asked.
std::string releaseRefusal(const TJournalEntry& entry, bool confirmed) {
    if (entry.state == JournalState::Signed) {
        return kSignedByEsd;
    }
    if (entry.state == JournalState::Signing && !confirmed) {
        return kSignatureRisk;
    }
    return {};
}

int failed(const std::string& message) {
    std::cerr << "sealdesk: " << message << "\n";
    return kExitFailed;
}

// The running station took the request: its outcome, once the journal shows one.
int awaitOutcome(const std::string& home, const HeldRequest& request, const TJournalEntry& before) {
    const std::string entryName = "Entry " + std::to_string(request.id);
    const auto deadline = std::chrono::steady_clock::now() + kOutcomeWait;
    SignJournal journal(home);
    for (;;) {
        const auto now = journal.Get(request.id);
        if (!now) {
            std::cout << (request.kind == HeldRequest::Kind::Release
                              ? ReleaseOutcomeText(ReleaseOutcome::Released, request.id)
                              : entryName + " settled: it is no longer in the journal.")
                      << "\n";
            return kExitDone;
        }
        if (request.kind == HeldRequest::Kind::Retry && now->attempts != before.attempts) {
            if (now->heldReason.empty()) {
                std::cout << entryName << " is being tried again (sealdesk queue shows how it ends).\n";
                return kExitDone;
            }
            return failed(entryName + " was tried again and is still held: " + now->heldReason);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(kOutcomePoll);
    }
    if (request.kind == HeldRequest::Kind::Retry) {
        std::cout << "The station took the retry of entry " << request.id
                  << "; it has not ended yet (sealdesk queue shows how it ends).\n";
        return kExitDone;
    }
    return failed("the station did not release entry " + std::to_string(request.id) +
                  " (a worker may be settling it right now: try again; the station's log says why)");
}

// No station runs: the release done here, by the road of a station of this
// job that holds the home's claim meanwhile; the road is not started.
int releaseHere(const std::string& home, const HeldRequest& request) {
    try {
        JobStation job(home);
        const ReleaseOutcome outcome = job.road().releaseHeld(request.id, request.user, request.confirmed);
        if (outcome != ReleaseOutcome::Released) {
            return failed(ReleaseOutcomeText(outcome, request.id));
        }
        std::cout << ReleaseOutcomeText(outcome, request.id) << "\n";
        return kExitDone;
    } catch (const std::runtime_error& error) {
        return failed(error.what());
    }
}

}  // namespace

int QueueHeldCommand(const std::string& home, const std::string& action, Args args) {
    const std::string idText = args.take("journal ID (sealdesk queue lists the held documents)");
    const auto id = ParseJournalId(idText);
    if (!id) {
        throw UsageError("'" + idText + "' is not a journal ID");
    }
    HeldRequest request;
    request.kind = action == "retry" ? HeldRequest::Kind::Retry : HeldRequest::Kind::Release;
    request.id = *id;
    if (request.kind == HeldRequest::Kind::Release) {
        request.confirmed = args.flag("--confirm-unsigned");
        request.user = operatingSystemUser();
    }
    args.finish();

    const auto entry = heldEntry(home, *id);
    if (!entry) {
        return failed("no held document has journal ID " + idText + " (sealdesk queue lists the held documents)");
    }
    if (request.kind == HeldRequest::Kind::Release) {
        if (const std::string refusal = releaseRefusal(*entry, request.confirmed); !refusal.empty()) {
            return failed("entry " + idText + " is not released: " + refusal);
        }
    }
    const auto holder = sendInstanceRequest(home, HeldRequestLine(request));
    if (holder == kStationReply) {
        return awaitOutcome(home, request, *entry);
    }
    if (holder) {
        return failed("a report job holds " + home + "; try again when it ends");
    }
    if (request.kind == HeldRequest::Kind::Retry) {
        std::cout << "No station runs for " << home << "; it tries entry " << idText << " again at its next start.\n";
        return kExitDone;
    }
    return releaseHere(home, request);
}

}  // namespace seal::station::cli
