#pragma once

// The two lists through which command files pass from the scanner to the
// document workers: pending (in arrival order) and in progress. A path is in
// at most one of them. Every operation holds the queue's own lock for its
// work, and none talks to a device.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "sealdesk/road/commandnames.h"

namespace seal::station {

class CommandQueue {
public:
    // The scanner's side: appends the command to the pending list unless its
    // path is already in either list, and wakes one waiting worker. True when
    // it was appended.
    bool Enqueue(TCommandRec command);
    // Enqueue of what read gives, read under the queue's lock: a worker cannot
    // finish the command (and delete its files) between the read and the
    // append. False when read gives nothing or the path is queued.
    bool EnqueueRead(const std::function<std::optional<TCommandRec>()>& read);
    // True when the path is in the pending or the in-progress list.
    bool Contains(const std::string& path) const;

    // The first pending command, moved to the in-progress list; none when
    // nothing is pending.
    std::optional<TCommandRec> TakeNextCommand();
    // As TakeNextCommand, but waits for a command to arrive for at most
    // timeout, or until stop is requested.
    std::optional<TCommandRec> WaitNextCommand(std::chrono::milliseconds timeout, std::stop_token stop);

    // The command leaves the in-progress list and goes to the end of the
    // pending list. False, and nothing changes, when it was not in progress.
    bool RequeueCommand(const std::string& Path);
    // The command file and the invoice file are deleted when present and the
    // path leaves the queue (pending or in progress).
    void FinishCommand(const std::string& Path, const std::string& InvoicePath);
    // As FinishCommand, but only for a command still in progress: one that a
    // settled journal entry has finished already is left alone, and so is a
    // new command of the same name that the business program dropped since.
    void FinishCommandInProgress(const std::string& Path, const std::string& InvoicePath);

    // Copies of the lists' paths in order, for the queue view and tests.
    std::vector<std::string> PendingPaths() const;
    std::vector<std::string> InProgressPaths() const;

private:
    bool containsLocked(const std::string& path) const;
    std::optional<TCommandRec> takeLocked();
    void finishLocked(const std::string& Path, const std::string& InvoicePath);

    mutable std::mutex mutex_;
    std::deque<TCommandRec> pending_;
    std::vector<TCommandRec> inProgress_;
    std::condition_variable_any arrived_;
};

}  // namespace seal::station
