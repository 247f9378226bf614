#include "sealdesk/documents/journalsettle.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/documents/answerwriter.h"
#include "sealdesk/documents/esdcounters.h"
#include "sealdesk/documents/signedfiling.h"

namespace seal::station {
namespace {

std::string joinedAnswer(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// The answer of an earlier run may already stand there, unread.
bool alreadyAnswered(const std::string& answerPath, const std::vector<std::string>& lines) {
    const auto existing = readFileBytes(answerPath);
    return existing && *existing == joinedAnswer(lines);
}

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
    FileSignedDocument(context.config, entry.esdNo, *signature, entry.body);
    if (const auto docName = FileSignedCopy(context.config, entry.esdNo, *signature, entry.body, entry.invoice)) {
        PostText(signature->date + "\t" + signature->time + "\t" + signature->signature + "\t" + *docName,
                 kMsgSignRecord);
    }
    // The command's files go before the answer is written: a business program
    // that reads the answer and reuses the name at once must find its new
    // files untouched. The journal keeps all the answer needs, so a stop in
    // between loses nothing: the next start writes the answer.
    context.finishCommand(entry);
    const auto lines = SignedAnswerLines(*signature);
    if (!alreadyAnswered(entry.answer, lines) &&
        !WriteAnswer(lines, entry.answer, context.esds, context.clock, context.stop)) {
        return Settlement::Waiting;
    }
    context.journal.MarkAnswered(entry.id);
    context.journal.Remove(entry.id);
    return Settlement::Done;
}

Settlement SettleJournalEntry(const TSettleContext& context, const TJournalEntry& entry) {
    switch (entry.state) {
        case JournalState::Answered:
            // The command's files went before the answer was written; a file
            // of that name now is a new command of the business program's.
            context.journal.Remove(entry.id);
            return Settlement::Done;
        case JournalState::Signed:
            return CompleteSigned(context, entry);
        case JournalState::Signing:
            break;
    }
    return settleFromEsd(context, entry);
}

namespace {

Settlement settleFromEsd(const TSettleContext& context, const TJournalEntry& entry) {
    const auto counters = ReadDayCounters(entry.esdNo);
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
    char reply[1024] = {};
    bool found = false;
    for (int number = entry.dailyCount + 1; number <= counters->signatures && !found; ++number) {
        std::fill(std::begin(reply), std::end(reply), '\0');
        if (GetLostBFile(entry.esdNo.c_str(), number, reply) != 0) {
            LogLine("Cannot fetch document " + std::to_string(number) + " of " + describe(entry) +
                    " back from the ESD; the document waits");
            return Settlement::Waiting;
        }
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
    LogLine("The ESD signed " + describe(entry) + "; its signature is filed from the ESD's copy");
    context.journal.MarkSigned(entry.id, reply);
    TJournalEntry signedEntry = entry;
    signedEntry.state = JournalState::Signed;
    signedEntry.reply = reply;
    return CompleteSigned(context, signedEntry);
}

}  // namespace
}  // namespace seal::station
