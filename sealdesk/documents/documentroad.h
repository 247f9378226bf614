#pragma once

// The document processing of a station: the command queue, the Request-folder
// scanner, the text-rule cache, the signing journal and the document workers,
// one set per ESD. Start settles what an earlier run left in the journal
// before any worker runs; Stop asks every thread to end and waits for it.

#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "sealdesk/core/station.h"
#include "sealdesk/documents/cmdfilescan.h"
#include "sealdesk/documents/commandqueue.h"
#include "sealdesk/documents/invoiceroad.h"
#include "sealdesk/documents/signedfiler.h"
#include "sealdesk/documents/signjournal.h"
#include "sealdesk/documents/testxzcommand.h"
#include "sealdesk/documents/textrules.h"

namespace seal::station {

class DocumentRoad {
public:
    explicit DocumentRoad(Station& station);
    ~DocumentRoad();
    DocumentRoad(const DocumentRoad&) = delete;
    DocumentRoad& operator=(const DocumentRoad&) = delete;

    // StartDocumentThreads: the journal settled, the rules loaded, THDCOUNT
    // workers per TCP ESD and one per USB device, then the scanner.
    void Start();
    // StopDocumentThreads: every thread asked to end, and waited for.
    void Stop();

    // The station's hooks that lead here.
    DocumentHooks Hooks();

    CommandQueue& Queue() { return queue_; }
    SignJournal& Journal() { return journal_; }
    const TTextRuleCache& TextRules() const { return rules_; }

private:
    void settleJournal();
    TSettleContext settleContext(const std::stop_token& stop);
    // The gate of a worker: true when its ESD must leave the work to others
    // (unreachable while another is reachable; or, with several ESDs not all
    // in trouble, its status unknown, blocked, or out of paper).
    bool mustWait(const TCommInfoRec& esd);
    void runWorker(const TCommInfoRec& esd, const std::stop_token& stop);
    RoadResult dispatch(const TCommInfoRec& esd, const TCommandRec& command, const std::stop_token& stop);
    void failed(const TCommInfoRec& esd, const TCommandRec& command, const std::string& message);
    void startStatusCheck(const TCommInfoRec& esd);

    Station& station_;
    CommandQueue queue_;
    TTextRuleCache rules_;
    SignJournal journal_;
    SignedFiler filer_;
    std::mutex threadsMutex_;
    std::vector<std::jthread> workers_;
    // One-shot status checks; each ends by itself, Stop waits for those running.
    std::mutex checksMutex_;
    std::vector<std::jthread> statusChecks_;
    std::unique_ptr<TProcCmdFileThd> scanner_;
    TestXZThreads testXZ_;
};

}  // namespace seal::station
