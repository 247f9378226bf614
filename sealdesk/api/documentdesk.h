#pragma once

// Where the API's documents meet the road. A POST enters its key (on disk)
// and then hands the document to the road through the API's folder; a
// collector takes each answer the road writes there into the key's row and
// wakes whoever waits for it. A retry with the key (the first request still
// running, finished, or the station restarted in between) finds the same row
// and so the same document: it is never handed to the road twice.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "platform/clock.h"
#include "platform/dirwatch.h"
#include "sealdesk/api/apiproblem.h"
#include "sealdesk/api/documentrequest.h"
#include "sealdesk/api/idempotencykeys.h"
#include "sealdesk/road/signjournal.h"

namespace seal::api {

class DocumentDesk {
public:
    // Starts the collector, which first hands the road again any document
    // whose key was entered but which never reached it (a stop in between).
    DocumentDesk(const std::string& home, Clock& clock = systemClock());
    ~DocumentDesk();
    DocumentDesk(const DocumentDesk&) = delete;
    DocumentDesk& operator=(const DocumentDesk&) = delete;

    // The key's row: entered now with the document handed to the road, or the
    // one entered before with the same request. 409 when the key came with
    // another request; 500 when the document could not be handed over.
    std::variant<TApiKeyRow, TApiProblem> Submit(const std::string& key, const TDocumentRequest& request);
    // The key's row as it is now.
    std::optional<TApiKeyRow> Find(const std::string& key);
    // The row once its answer is in, waiting at most until the deadline (or
    // until the desk closes); the row as it is then.
    std::optional<TApiKeyRow> WaitForAnswer(const std::string& key, std::chrono::steady_clock::time_point deadline);

    // Answers taken in, and keys past their retention forgotten; for tests.
    void CollectNow();

private:
    void collect();
    // Hands the road a document that is neither with it nor answered.
    void handOverIfLost(const TApiKeyRow& row);
    bool handOver(const TApiKeyRow& row);
    void run(std::stop_token stop);

    const std::string home_;
    Clock& clock_;
    IdempotencyKeys keys_;
    station::SignJournal journal_;
    std::mutex mutex_;  // hand-overs and collection, one at a time
    std::condition_variable_any answered_;
    DirWatch watch_;
    std::jthread collector_;  // last: started once everything above is ready
};

}  // namespace seal::api
