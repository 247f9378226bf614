#include "sealdesk/road/documentjournal.h"

#include <algorithm>
#include <filesystem>

#include "common/pubfunc.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/apidocuments.h"
#include "sealdesk/road/signedfiling.h"
#include "sealdesk/road/unsignedcopy.h"

namespace seal::station {
namespace {

constexpr std::chrono::seconds kFirstBackoff{2};
constexpr std::chrono::seconds kLongestBackoff{300};
constexpr const char* kEsdSilent = "the ESD does not answer";
constexpr const char* kCopyNotGiven = "the ESD could not give back its copy of document ";

std::string describe(const TJournalEntry& entry) {
    return std::filesystem::path(entry.command).filename().string() + " (entry " + std::to_string(entry.id) +
           ", ESD " + entry.esdNo + ", day " + std::to_string(entry.zNo) + ", after document " +
           std::to_string(entry.dailyCount) + ")";
}

std::int64_t secondsNow(Clock& clock) {
    return std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count();
}

}  // namespace

std::chrono::seconds HoldBackoff(int attempts) {
    auto wait = kFirstBackoff;
    for (int i = 1; i < attempts && wait < kLongestBackoff; ++i) {
        wait *= 2;
    }
    return std::min(wait, kLongestBackoff);
}

bool HeldUntilItsEsdAnswers(const TJournalEntry& entry) {
    return entry.heldReason == kEsdSilent || entry.heldReason.starts_with(kCopyNotGiven);
}

std::int64_t DocumentJournal::beginSigning(const TJournalEntry& entry) { return context_.journal.BeginSigning(entry); }

void DocumentJournal::notSigned(const TJournalEntry& entry) { context_.journal.Remove(entry.id); }

TJournalEntry DocumentJournal::signatureReceived(TJournalEntry entry, const std::string& reply) {
    context_.journal.MarkSigned(entry.id, reply);
    entry.state = JournalState::Signed;
    entry.reply = reply;
    entry.heldReason.clear();
    return entry;
}

Settlement DocumentJournal::held(const TJournalEntry& entry, const std::string& reason) {
    // One line when an entry is first held or held for another reason: its
    // retries wait longer and longer, and "queue" shows it meanwhile.
    if (entry.heldReason != reason) {
        LogLine(describe(entry) + " is held: " + reason);
    }
    context_.journal.Hold(entry.id, reason, secondsNow(context_.clock));
    return Settlement::Held;
}

Settlement DocumentJournal::heldUnlessStopped(const TJournalEntry& entry, const std::string& reason) {
    return context_.stop.stop_requested() ? Settlement::Stopped : held(entry, reason);
}

Settlement DocumentJournal::complete(const TJournalEntry& entry) {
    const auto signature = ParseSignature(entry.reply, '.');
    if (!signature) {
        // Signing again could sign the document twice: the ESD's own copy of
        // the signature is asked for instead.
        LogLine("The reply for " + describe(entry) + " does not read: " + entry.reply);
        return settleWithEsd(entry, false);
    }
    if (!FileSignedDocument(context_.config, entry.esdNo, *signature, entry.body)) {
        // An answer "0" tells the business program its document is signed and
        // filed: with its A, B or E record missing (a full disk, a folder that
        // cannot be made) the answer waits, and the entry with the ESD's reply
        // stays, so the next try files the same signature.
        return held(entry, "the ESD signed it, but its records could not be written (see the log for the folder)");
    }
    const auto docName = FileSignedCopy(context_.config, entry.esdNo, *signature, entry.body, entry.invoice);
    if (docName && !WriteOwedRow(owedRows(), "the SignList row of " + describe(entry), [&](TDataMod& data) {
            return data.AppendSignRecord(*signature, *docName);
        })) {
        return heldUnlessStopped(entry, "the station's database stays busy");
    }
    if (!StageAnswer(SignedAnswerLines(*signature), entry.answer, context_.esds, context_.clock, context_.stop,
                     readerOf(entry))) {
        return heldUnlessStopped(entry, "its answer could not be written beside " + entry.answer);
    }
    context_.journal.MarkAnswering(entry.id);
    const Settlement settlement = completeAnswer(entry);
    if (settlement == Settlement::Done) {
        context_.metrics.documentSigned(entry.esdNo);
    }
    return settlement;
}

Settlement DocumentJournal::answer(TJournalEntry entry, const std::vector<std::string>& lines) {
    if (!StageAnswer(lines, entry.answer, context_.esds, context_.clock, context_.stop, readerOf(entry))) {
        // Nothing is entered yet: the command is tried again as it is.
        if (!context_.stop.stop_requested()) {
            LogLine("The answer of " + entry.command + " could not be written beside " + entry.answer);
        }
        return Settlement::Stopped;
    }
    entry.state = JournalState::Answering;
    entry.id = context_.journal.BeginAnswering(entry);
    return completeAnswer(entry);
}

AnswerReader DocumentJournal::readerOf(const TJournalEntry& entry) const {
    return IsApiAnswerPath(context_.home, entry.answer) ? AnswerReader::StationApi : AnswerReader::BusinessProgram;
}

Settlement DocumentJournal::completeAnswer(const TJournalEntry& entry) {
    if (!std::filesystem::exists(StagedAnswerPath(entry.answer))) {
        // Moved into place before the stop: the business program may have
        // read it and reused the names, so nothing of that name is touched.
        context_.journal.Remove(entry.id);
        return Settlement::Answered;
    }
    // The command's files go before the answer appears: a business program
    // that reads the answer and reuses the name at once must find its new
    // files untouched. The staged answer keeps what the answer needs, so a
    // stop in between loses nothing: the next start puts it in place. (The
    // folder sync of the move carries the removals with it on a journaling
    // file system, so a power cut cannot bring them back after the answer.)
    context_.finishCommand(entry);
    if (!PublishAnswer(entry.answer, context_.clock, context_.stop)) {
        return Settlement::Stopped;
    }
    context_.journal.Remove(entry.id);
    context_.metrics.commandAnswered(entry.command);
    return Settlement::Done;
}

Settlement DocumentJournal::settle(const TJournalEntry& entry) {
    switch (entry.state) {
        case JournalState::Answering:
            return completeAnswer(entry);
        case JournalState::Signed:
            return complete(entry);
        case JournalState::Signing:
            break;
    }
    return settleWithEsd(entry, true);
}

Settlement DocumentJournal::settleWithEsd(const TJournalEntry& entry, bool rereadEntry) {
    auto talk = context_.device.talk(entry.esdNo);
    if (!talk) {
        return held(entry, "the ESD " + entry.esdNo + " is no longer one of the station's ESDs");
    }
    TJournalEntry current = entry;
    if (rereadEntry) {
        // A Z may have decided the entry while this waited for the connection.
        const auto stored = context_.journal.Get(entry.id);
        if (!stored) {
            return Settlement::NotSigned;
        }
        if (stored->state != JournalState::Signing) {
            talk.reset();
            return settle(*stored);
        }
        current = *stored;
    }
    TJournalEntry signedEntry;
    const Verdict verdict = decide(current, *talk, signedEntry);
    talk.reset();  // the filing talks to no ESD
    switch (verdict) {
        case Verdict::Signed:
            return complete(signedEntry);
        case Verdict::NotSigned:
            return Settlement::NotSigned;
        case Verdict::Held:
            break;
    }
    return Settlement::Held;
}

void DocumentJournal::decideBeforeZ(const EsdConversation& talk) {
    for (const auto& entry : context_.journal.Unfinished()) {
        if (entry.esdNo == talk.serial() && entry.state == JournalState::Signing) {
            TJournalEntry signedEntry;
            decide(entry, talk, signedEntry);
        }
    }
}

DocumentJournal::Verdict DocumentJournal::decide(const TJournalEntry& entry, const EsdConversation& talk,
                                                 TJournalEntry& signedEntry) {
    const auto status = context_.device.status(talk);
    const auto counters = status ? status->counters : std::nullopt;
    if (!counters) {
        held(entry, kEsdSilent);
        return Verdict::Held;
    }
    if (counters->zNo != entry.zNo) {
        held(entry, "the ESD's day was closed outside the station while this document was being signed (day " +
                        std::to_string(entry.zNo) + ", now " + std::to_string(counters->zNo) +
                        "): check the day's records on the ESD");
        return Verdict::Held;
    }
    if (counters->signatures <= entry.dailyCount) {
        LogLine("The ESD did not sign " + describe(entry) + "; it can be signed");
        context_.journal.Remove(entry.id);
        return Verdict::NotSigned;
    }
    // The ESD's documents since the entry was made: one of them is this one,
    // or none is. Another worker of the same ESD may have signed in between,
    // so every one is looked at, not only the next.
    for (int number = entry.dailyCount + 1; number <= counters->signatures; ++number) {
        const auto copy = context_.device.signedDocument(talk, number);
        if (!copy) {
            held(entry, kCopyNotGiven + std::to_string(number));
            return Verdict::Held;
        }
        const auto signature = ParseSignature(*copy, '.');
        if (!signature) {
            held(entry, "the ESD's copy of document " + std::to_string(number) + " does not read");
            return Verdict::Held;
        }
        if (IsSameDocument(entry.eData, *signature)) {
            LogLine("The ESD signed " + describe(entry) + "; its signature is filed from the ESD's copy");
            signedEntry = signatureReceived(entry, *copy);
            return Verdict::Signed;
        }
    }
    LogLine("The ESD's documents since " + describe(entry) + " are others; it can be signed");
    context_.journal.Remove(entry.id);
    return Verdict::NotSigned;
}

ReleaseOutcome DocumentJournal::release(const TJournalEntry& entry, const std::string& user, bool confirmed,
                                        const std::vector<std::string>& lines) {
    if (entry.heldReason.empty()) {
        return ReleaseOutcome::NotHeld;
    }
    if (entry.state == JournalState::Signed) {
        return ReleaseOutcome::SignedByEsd;
    }
    if (entry.state != JournalState::Signing) {
        return ReleaseOutcome::NotHeld;
    }
    if (!confirmed) {
        return ReleaseOutcome::NeedsConfirmation;
    }
    const std::string name = std::filesystem::path(entry.invoice).filename().string();
    const std::string reason = "released by " + user + ": " + entry.heldReason;
    const std::string copy = CopyToUnsigned(context_.config.UnsignedFile, entry.invoice);
    const bool recorded =
        RecordUnsigned(owedRows(), entry.invoice, reason, copy, reason) &&
        WriteOwedRow(owedRows(), "the release of entry " + std::to_string(entry.id), [&](TDataMod& data) {
            return data.AppendLogRecord(user + " released journal entry " + std::to_string(entry.id) + " (" + name +
                                        ", ESD " + entry.esdNo + ") unsigned: " + entry.heldReason);
        });
    if (!recorded || !StageAnswer(lines, entry.answer, context_.esds, context_.clock, context_.stop, readerOf(entry))) {
        return ReleaseOutcome::Busy;
    }
    LogLine(describe(entry) + " " + reason);
    context_.journal.MarkAnswering(entry.id);
    context_.metrics.documentNotSigned(entry.esdNo, NotSignedReason::Released);
    completeAnswer(entry);
    return ReleaseOutcome::Released;
}

}  // namespace seal::station
