#include "sealdesk/road/journalsettle.h"

#include <filesystem>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/signedfiling.h"

namespace seal::station {
namespace {

std::string describe(const TJournalEntry& entry) {
    return std::filesystem::path(entry.command).filename().string() + " (ESD " + entry.esdNo + ", day " +
           std::to_string(entry.zNo) + ", after document " + std::to_string(entry.dailyCount) + ")";
}

}  // namespace

namespace {
Settlement settleFromEsd(const TSettleContext& context, const TJournalEntry& entry);
}  // namespace

Settlement CompleteSigned(const TSettleContext& context, const TJournalEntry& entry) {
    const auto signature = ParseSignature(entry.reply, '.');
    if (!signature) {
        // Signing again could sign the document twice: the ESD's own copy of
        // the signature is asked for instead.
        LogLine("The reply for " + describe(entry) + " does not read: " + entry.reply);
        return settleFromEsd(context, entry);
    }
    if (!FileSignedDocument(context.config, entry.esdNo, *signature, entry.body)) {
        // An answer "0" tells the business program its document is signed and
        // filed: with its A, B or E record missing (a full disk, a folder that
        // cannot be made) the answer waits, and the entry with the ESD's reply
        // stays, so the next try files the same signature.
        LogLine("The records of " + describe(entry) + " are not filed; its answer waits");
        return Settlement::Waiting;
    }
    if (const auto docName = FileSignedCopy(context.config, entry.esdNo, *signature, entry.body, entry.invoice)) {
        PostText(signature->date + "\t" + signature->time + "\t" + signature->signature + "\t" + *docName,
                 kMsgSignRecord);
    }
    if (!StageAnswer(SignedAnswerLines(*signature), entry.answer, context.esds, context.clock, context.stop)) {
        return Settlement::Waiting;
    }
    context.journal.MarkAnswering(entry.id);
    return CompleteAnswer(context, entry);
}

Settlement CompleteAnswer(const TSettleContext& context, const TJournalEntry& entry) {
    if (!std::filesystem::exists(StagedAnswerPath(entry.answer))) {
        // Moved into place before the stop: the business program may have
        // read it and reused the names, so nothing of that name is touched.
        context.journal.Remove(entry.id);
        return Settlement::Answered;
    }
    // The command's files go before the answer appears: a business program
    // that reads the answer and reuses the name at once must find its new
    // files untouched. The staged answer keeps what the answer needs, so a
    // stop in between loses nothing: the next start puts it in place. (The
    // folder sync of the move carries the removals with it on a journaling
    // file system, so a power cut cannot bring them back after the answer.)
    context.finishCommand(entry);
    if (!PublishAnswer(entry.answer, context.clock, context.stop)) {
        return Settlement::Waiting;
    }
    context.journal.Remove(entry.id);
    return Settlement::Done;
}

Settlement SettleJournalEntry(const TSettleContext& context, const TJournalEntry& entry) {
    switch (entry.state) {
        case JournalState::Answering:
            return CompleteAnswer(context, entry);
        case JournalState::Signed:
            return CompleteSigned(context, entry);
        case JournalState::Signing:
            break;
    }
    return settleFromEsd(context, entry);
}

namespace {

Settlement settleFromEsd(const TSettleContext& context, const TJournalEntry& entry) {
    auto talk = context.device.talk(entry.esdNo);
    if (!talk) {
        LogLine("Cannot settle " + describe(entry) + ": the ESD is no longer one of the station's; the document waits");
        return Settlement::Waiting;
    }
    const auto status = context.device.status(*talk);
    const auto counters = status ? status->counters : std::nullopt;
    if (!counters) {
        LogLine("Cannot settle " + describe(entry) + ": the ESD does not answer; the document waits");
        return Settlement::Waiting;
    }
    if (counters->zNo != entry.zNo) {
        LogLine("Cannot settle " + describe(entry) + ": the ESD is now in day " + std::to_string(counters->zNo) +
                "; the document waits for a person to check the day's records");
        return Settlement::Waiting;
    }
    if (counters->signatures <= entry.dailyCount) {
        LogLine("The ESD did not sign " + describe(entry) + "; it can be signed");
        context.journal.Remove(entry.id);
        return Settlement::NotSigned;
    }
    // The ESD's documents since the entry was made: one of them is this one,
    // or none is. Another worker of the same ESD may have signed in between,
    // so every one is looked at, not only the next.
    std::string reply;
    bool found = false;
    for (int number = entry.dailyCount + 1; number <= counters->signatures && !found; ++number) {
        const auto copy = context.device.signedDocument(*talk, number);
        if (!copy) {
            LogLine("Cannot fetch document " + std::to_string(number) + " of " + describe(entry) +
                    " back from the ESD; the document waits");
            return Settlement::Waiting;
        }
        reply = *copy;
        const auto signature = ParseSignature(reply, '.');
        if (!signature) {
            LogLine("The ESD's document " + std::to_string(number) + " does not read; " + describe(entry) +
                    " waits for a person to check");
            return Settlement::Waiting;
        }
        found = IsSameDocument(entry.eData, *signature);
    }
    if (!found) {
        LogLine("The ESD's documents since " + describe(entry) + " are others; it can be signed");
        context.journal.Remove(entry.id);
        return Settlement::NotSigned;
    }
    talk.reset();  // the filing below talks to no ESD
    LogLine("The ESD signed " + describe(entry) + "; its signature is filed from the ESD's copy");
    context.journal.MarkSigned(entry.id, reply);
    TJournalEntry signedEntry = entry;
    signedEntry.state = JournalState::Signed;
    signedEntry.reply = reply;
    return CompleteSigned(context, signedEntry);
}

}  // namespace
}  // namespace seal::station
