#pragma once

// The lists through which command files pass from the scanner to the
// document workers: pending (in arrival order), in progress, and held (a
// command whose journal entry could not be settled, parked until its next
// try is due). A path is in at most one of them. Every operation holds the queue's own lock for its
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

// Which commands a worker takes: any ESD's and those pinned to its own ESD;
// only the pinned ones while its ESD must leave the rest to others. An empty
// ESD takes every command.
struct TCommandTaker {
    std::string esdNo;
    bool pinnedOnly = false;
};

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
    std::optional<TCommandRec> WaitNextCommand(std::chrono::milliseconds timeout, std::stop_token stop,
                                               const TCommandTaker& taker = {});

    // The command leaves the in-progress list and goes to the end of the
    // pending list. False, and nothing changes, when it was not in progress.
    bool RequeueCommand(const std::string& Path);
    // As RequeueCommand, pinned to the ESD now (a command found pinned only
    // once it was read).
    bool PinCommand(const std::string& Path, const std::string& esdNo);
    // The command leaves the in-progress list and is held until due: it goes
    // back to the pending list when a worker next looks after that time, or
    // when WakeHeldFor names the ESD it waits for (none: only its time). False,
    // and nothing changes, when it was not in progress.
    bool HoldCommand(const std::string& Path, std::chrono::steady_clock::time_point due,
                     const std::string& waitsForEsd = {});
    // Every held command waiting for that ESD goes to the pending list now.
    void WakeHeldFor(const std::string& esdNo);
    // A held command goes to the pending list now; false when it is not held.
    bool WakeCommand(const std::string& Path);
    // A person's action on a held or pending command: it moves to the
    // in-progress list, so that no worker takes it meanwhile. A command the
    // queue does not know (no station runs, or the scanner has not seen it)
    // is added there. False when a worker has it in progress.
    bool ClaimCommand(const TCommandRec& command);

    // The command file and the invoice file are deleted when present and the
    // path leaves the queue (pending, in progress or held).
    void FinishCommand(const std::string& Path, const std::string& InvoicePath);
    // As FinishCommand, but only for a command still in progress: one that a
    // settled journal entry has finished already is left alone, and so is a
    // new command of the same name that the business program dropped since.
    void FinishCommandInProgress(const std::string& Path, const std::string& InvoicePath);

    // Copies of the lists' paths in order, for the queue view and tests.
    std::vector<std::string> PendingPaths() const;
    std::vector<std::string> InProgressPaths() const;
    std::vector<std::string> HeldPaths() const;

private:
    bool containsLocked(const std::string& path) const;
    std::optional<TCommandRec> takeLocked(const TCommandTaker& taker);
    bool requeue(const std::string& Path, const std::optional<std::string>& pin);
    void finishLocked(const std::string& Path, const std::string& InvoicePath);
    void wakeDueLocked();
    void notifyArrival(bool pinned);

    mutable std::mutex mutex_;
    std::deque<TCommandRec> pending_;
    std::vector<TCommandRec> inProgress_;
    struct Held {
        TCommandRec command;
        std::chrono::steady_clock::time_point due;
        std::string waitsForEsd;
    };
    std::vector<Held> held_;
    std::condition_variable_any arrived_;
};

}  // namespace seal::station
