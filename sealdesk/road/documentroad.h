#pragma once

// The document processing of a station: the command queue, the Request-folder
// scanner, the text-rule cache, the signing journal, the document workers
// (one set per ESD), the filing threads, the "?", "X" and "Z" command
// threads, the status checks and the closing thread. Every one of them is
// the road's: what an earlier run left in the journal on an ESD is settled
// by the first of its workers before any of them signs (so a silent ESD holds
// neither the start nor the other ESDs); stop asks every thread to end and
// waits for it. Start and stop run one at a time, and a start over a running
// road stops it first.

#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "sealdesk/core/station.h"
#include "sealdesk/road/closingthread.h"
#include "sealdesk/road/cmdfilescan.h"
#include "sealdesk/road/commandqueue.h"
#include "sealdesk/road/invoiceroad.h"
#include "sealdesk/road/signedfiler.h"
#include "sealdesk/road/signjournal.h"
#include "sealdesk/road/testxzcommand.h"
#include "sealdesk/road/textrules.h"

namespace seal::station {

class DocumentRoad final : public StationRoad {
public:
    // Attaches itself to the station.
    explicit DocumentRoad(Station& station);
    ~DocumentRoad() override;
    DocumentRoad(const DocumentRoad&) = delete;
    DocumentRoad& operator=(const DocumentRoad&) = delete;

    // The rules loaded, THDCOUNT workers per TCP ESD and one per USB device
    // (the first of each ESD settling its journal entries), the filing and
    // closing threads, then the scanner.
    void start() override;
    void stop() override;
    // One status check per ESD at a time: while one runs, another is not started.
    void checkStatus(const TCommInfoRec& esd) override;
    void recoverLostZ(const std::string& serial, int count) override;
    void reloadTextRules() override;
    void settleBeforeZ(const EsdConversation& talk) override;
    bool retryHeld(std::int64_t id) override;
    ReleaseOutcome releaseHeld(std::int64_t id, const std::string& user, bool confirmed) override;
    // Answer folders failing now, and how many documents are held.
    std::vector<std::string> notices() const override;
    RoadQueueDepth queueDepth() const override;

    CommandQueue& Queue() { return queue_; }
    SignJournal& Journal() { return journal_; }
    const TTextRuleCache& TextRules() const { return rules_; }
    // The number of document workers running (for tests of start and reload).
    std::size_t WorkerCount();

private:
    void stopThreads();
    // Of the entries an earlier run left, those the worker's connection
    // settles (one its ESD may still be signing; the first worker also takes
    // the others), each unless another worker has its command.
    void recoverEntries(const std::vector<TJournalEntry>& left, const TCommInfoRec& worker, bool firstWorker,
                        const std::stop_token& stop);
    // An entry whose command this thread has claimed in the queue, settled.
    void settleClaimed(const TJournalEntry& entry, const std::stop_token& stop);
    TSettleContext settleContext(const std::stop_token& stop);
    // What becomes of the command of a settled entry: every result ends
    // with the command finished, back in the queue, or held until its next try.
    void afterSettling(const TJournalEntry& entry, Settlement result);
    // Held until its backoff is over, or (held only for want of an answer
    // from its ESD) until that ESD next signs.
    void holdCommand(const std::string& path, const TJournalEntry& entry);
    // The Z report of a worker's ESD, issued and filed on the closing thread;
    // true when it was. The worker waits, ending its wait on a stop.
    bool issueZ(const std::string& serial, const std::stop_token& stop);
    // The gate of a worker: true when its ESD must leave the work to others
    // (unreachable while another is reachable; or, with several ESDs not all
    // in trouble, its status unknown, blocked, or out of paper).
    bool mustWait(const TCommInfoRec& esd);
    void runWorker(const TCommInfoRec& esd, const std::stop_token& stop);
    TRoadContext roadContext(const TCommInfoRec& esd, const std::stop_token& stop);
    RoadResult dispatch(const TCommInfoRec& esd, const TCommandRec& command, const std::stop_token& stop);
    void failed(const TCommInfoRec& esd, const TCommandRec& command, const std::string& message);

    struct StatusCheck {
        std::string serial;
        std::shared_ptr<std::atomic<bool>> ended;
        std::jthread thread;
    };

    Station& station_;
    CommandQueue queue_;
    TTextRuleCache rules_;
    SignJournal journal_;
    SignedFiler filer_;
    std::mutex runMutex_;  // start and stop, one at a time
    std::vector<std::jthread> workers_;
    std::mutex checksMutex_;
    // Status checks start only between start and stop: a tick that comes
    // while the road stops must not leave a thread talking to an ESD after it.
    bool checksOpen_ = false;
    std::vector<StatusCheck> statusChecks_;
    std::unique_ptr<TProcCmdFileThd> scanner_;     // the Request folder
    std::unique_ptr<TProcCmdFileThd> apiScanner_;  // the API's own folder
    TestXZThreads testXZ_;
    ClosingThread closing_;
    // Ends the waits of the settling the closing thread does for a person's
    // retry, so that a stop never waits for an answer's name to come free.
    std::stop_source closingStop_;
};

}  // namespace seal::station
