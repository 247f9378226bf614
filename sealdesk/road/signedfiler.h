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

#include "sealdesk/road/journalsettle.h"
#include "sealdesk/road/signjournal.h"

namespace seal::station {

class SignedFiler {
public:
    // The settling context for a filing thread (its stop token given).
    using ContextMaker = std::function<TSettleContext(const std::stop_token&)>;
    // What becomes of a document whose answer has to wait (its name still
    // taken when the filer was stopped): the command goes back to the queue,
    // and the worker that takes it settles it again from the journal.
    using WaitingHandler = std::function<void(const TJournalEntry&)>;

    SignedFiler(ContextMaker makeContext, WaitingHandler onWaiting);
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
    const WaitingHandler onWaiting_;
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::deque<TJournalEntry> entries_;
    std::vector<std::jthread> threads_;
};

}  // namespace seal::station
