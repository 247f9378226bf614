#pragma once

// Filing and answering of the documents the ESD has signed, off the worker's
// path. A worker hands each signed document (its journal entry in state
// Signed) to the filer and goes on with its next command while a few filing
// threads write the records, the signed copy and the answer. A document's
// writes wait on the disk far longer than the ESD takes to sign the next
// one, and several documents in flight let the disk take their writes
// together. Nothing is lost by the hand-over: the entry is in the journal,
// and a station stopped before the filer got to it settles it at its next
// start.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "sealdesk/road/documentjournal.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station {

class SignedFiler {
public:
    // The settling context for a filing thread (its stop token given).
    using ContextMaker = std::function<TSettleContext(const std::stop_token&)>;
    // What becomes of the command of each document filed, by how its filing
    // ended (Done when its command was finished; Stopped as well for the
    // documents a stop left unfiled): every result reaches it, so that no
    // command stays in progress without a thread that finishes it.
    using ResultHandler = std::function<void(const TJournalEntry&, Settlement)>;

    SignedFiler(ContextMaker makeContext, ResultHandler onResult);
    ~SignedFiler();
    SignedFiler(const SignedFiler&) = delete;
    SignedFiler& operator=(const SignedFiler&) = delete;

    void Start(int threads);
    // The filing threads asked to end and waited for; documents not filed yet
    // stay in the journal.
    void Stop();
    void Submit(TJournalEntry entry);

private:
    void run(const std::stop_token& stop);

    const ContextMaker makeContext_;
    const ResultHandler onResult_;
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<TJournalEntry> entries_;
    std::vector<std::jthread> threads_;
};

}  // namespace seal::station
