#pragma once

// The owner of the journal of documents in flight: every change of a
// document's entry, and what a start or a retry does with an entry an
// earlier try left. Nothing is guessed: a document the ESD may have signed is
// signed again only when the ESD's own counters show it did not; a
// signature the ESD gave is fetched back and matched with the document before
// it is filed.
//
// | state         | on disk                                               | a start or a retry                          |
// |---------------|-------------------------------------------------------|---------------------------------------------|
// | (no entry)    | command and invoice files; nothing else               | the command is signed as a new one          |
// | Signing (0)   | entry with the ESD's day and count before signing,    | the ESD's counters: the same day and no new |
// |               | the E data and the document; command and invoice      | signature → entry goes, signed anew; a new  |
// |               | files; nothing filed                                  | signature of this E data → its copy fetched |
// |               |                                                       | and matched → Signed; the ESD silent, its   |
// |               |                                                       | day closed, a copy unreadable → held        |
// | Signed (1)    | + the ESD's reply; A/B/E, the signed copy and its     | files what is missing (filing again keeps   |
// |               | SignList row may be there or not; no staged answer    | what is there), the row, the staged answer  |
// |               |                                                       | → Answering; records not filed → held       |
// | Answering (2) | + the staged answer beside the answer's name; the     | command files deleted, the answer moved     |
// |               | command files may be gone; records and rows complete  | into place, entry goes; no staged answer →  |
// |               |                                                       | it was in place: entry goes, nothing else   |
// | held          | Signing or Signed as above, with why, since when and  | tried again after a backoff (HoldBackoff),  |
// |               | the count of failed tries                             | at once on "queue retry"; "queue release"   |
// |               |                                                       | answers it "1" (Signing only, confirmed)    |
//
// An answer without signature (a refused document, an unreadable invoice)
// is entered directly as Answering with its staged answer. Every Z the
// station issues first decides its ESD's Signing entries under the same
// connection (decideBeforeZ), so that a day is never closed over an entry its
// counters would no longer settle; a Z issued outside the station leaves such
// an entry held for a person.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/station.h"
#include "sealdesk/device/esddevice.h"
#include "sealdesk/device/esdstate.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/owedrows.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station {

enum class Settlement {
    Done,       // filed and answered (or it was already); its command is finished
    NotSigned,  // the ESD did not sign it: its entry is gone, sign it as any other
    Held,       // cannot be decided now: the entry stays, held with its reason
    Stopped,    // a stop came first: the entry stays as it is for the next try
    Answered,   // its answer was in place before: the entry is gone, and a command
                // file of its name now is the business program's next command
};

// The wait before a held entry is tried again: doubling from 2 s with each
// failed try, at most 5 minutes.
std::chrono::seconds HoldBackoff(int attempts);

// True when the entry is held only because its ESD did not answer (its
// status or its copy of a document): the next time the ESD signs, the entry
// is tried again at once rather than after its backoff.
bool HeldUntilItsEsdAnswers(const TJournalEntry& entry);

struct TSettleContext {
    SignJournal& journal;
    TConfigRec config;
    const EsdState& esds;
    EsdDevice& device;  // the ESD's counters and its copies of signatures
    TDataMod& data;     // the rows a document owes
    Clock& clock;
    std::stop_token stop;
    // Deletes the command file and its invoice (and takes the command off the
    // queue when it is on it).
    std::function<void(const TJournalEntry&)> finishCommand;
    // The station's home: the answers of documents handed over through its
    // API (IsApiAnswerPath) are written for the API.
    std::string home;
    // Counts the documents signed and times every answer put in place.
    StationMetrics& metrics;
};

class DocumentJournal {
public:
    explicit DocumentJournal(const TSettleContext& context) : context_(context) {}

    // Entered (forced to disk) before the ESD is asked; its ID.
    std::int64_t beginSigning(const TJournalEntry& entry);
    // The ESD stayed busy and signed nothing: the entry goes.
    void notSigned(const TJournalEntry& entry);
    // The ESD's reply kept: the entry comes back in state Signed.
    TJournalEntry signatureReceived(TJournalEntry entry, const std::string& reply);

    // After the ESD's reply is in the journal (state Signed): the records, the
    // signed copy and its SignList row, the answer staged, then the answer.
    Settlement complete(const TJournalEntry& entry);
    // A final answer without signature: staged, entered as Answering, then
    // put in place.
    Settlement answer(TJournalEntry entry, const std::vector<std::string>& lines);
    // An entry in whatever state an earlier try or run left it.
    Settlement settle(const TJournalEntry& entry);
    // Before a Z, on the connection the Z holds: each Signing entry of the
    // ESD decided with its counters (Signed or gone), the others held. The
    // filing of those found signed is left to the road.
    void decideBeforeZ(const EsdConversation& talk);

    // A held entry given up by a person (user named in the log records): the
    // command answered with lines, its invoice copied to the Unsigned folder
    // with the reason. Only a Signing entry, and only confirmed.
    ReleaseOutcome release(const TJournalEntry& entry, const std::string& user, bool confirmed,
                           const std::vector<std::string>& lines);

private:
    enum class Verdict { Signed, NotSigned, Held };
    // The Signing entry decided with the ESD's counters and copies; on
    // Signed, signedEntry is the entry in state Signed.
    Verdict decide(const TJournalEntry& entry, const EsdConversation& talk, TJournalEntry& signedEntry);
    // A Signing entry (or a Signed one whose reply does not read) settled
    // with the ESD; rereadEntry takes what the journal holds once the
    // connection is had, since a Z may have decided the entry meanwhile.
    Settlement settleWithEsd(const TJournalEntry& entry, bool rereadEntry);
    Settlement completeAnswer(const TJournalEntry& entry);
    AnswerReader readerOf(const TJournalEntry& entry) const;
    Settlement held(const TJournalEntry& entry, const std::string& reason);
    // A wait that failed: ended by a stop, the entry stays as it is; else held.
    Settlement heldUnlessStopped(const TJournalEntry& entry, const std::string& reason);
    TOwedRows owedRows() const { return {context_.data, context_.clock, context_.stop}; }

    const TSettleContext context_;
};

}  // namespace seal::station
