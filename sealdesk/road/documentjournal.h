#pragma once

// Settling the journal's documents: what the road does once the ESD has
// signed (file, answer, finish), and what a start-up does with each document
// an earlier run left half done. Nothing is guessed: a document the ESD may
// have signed is signed again only when the ESD's own counters show it did
// not; a signature the ESD gave is fetched back and matched with the
// document before it is filed.

#include <functional>
#include <stop_token>
#include <string>

#include "platform/clock.h"
#include "sealdesk/core/config.h"
#include "sealdesk/device/esddevice.h"
#include "sealdesk/device/esdstate.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station {

enum class Settlement {
    Done,       // filed and answered (or it was already); its command is finished
    NotSigned,  // the ESD did not sign it: its entry is gone, sign it as any other
    Waiting,    // cannot be decided now (ESD silent, a Z report in between, a
                // document that cannot be fetched back); the entry stays and the
                // command waits
    Answered,   // its answer was in place before: the entry is gone, and a command
                // file of its name now is the business program's next command
};

struct TSettleContext {
    SignJournal& journal;
    TConfigRec config;
    const EsdState& esds;
    EsdDevice& device;  // the ESD's counters and its copies of signatures
    Clock& clock;
    std::stop_token stop;
    // Deletes the command file and its invoice (and takes the command off the
    // queue when it is on it).
    std::function<void(const TJournalEntry&)> finishCommand;
};

// After the ESD's reply is in the journal (state Signed): the records, the
// signed copy and its SignList row, the answer staged, then CompleteAnswer.
// Waiting when the reply does not read, the A, B and E records could not all
// be filed, or the answer could not be written (stop asked): the entry stays
// for the next try.
Settlement CompleteSigned(const TSettleContext& context, const TJournalEntry& entry);

// After the answer is staged (state Answering): the command's files go, then
// the answer moves into place and the entry goes. Answered when the staged
// answer was already moved into place; Waiting when stop was asked first.
Settlement CompleteAnswer(const TSettleContext& context, const TJournalEntry& entry);

// One entry left by an earlier run, in whatever state it was left.
Settlement SettleJournalEntry(const TSettleContext& context, const TJournalEntry& entry);

}  // namespace seal::station
