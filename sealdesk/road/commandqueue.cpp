/*
 * Keeps the station's command records in three lists under one mutex: pending_, inProgress_, and
 * held_ with a due time and an ESD it waits for. Each path is in at most one list: enqueueing
 * refuses a path found in any of them, and every other change moves a record from one list to
 * another or drops it. Workers wait on arrived_ and take into inProgress_ the first pending record
 * their TCommandTaker accepts. From there it is requeued, pinned, held or finished. A held record
 * returns to the end of pending_ when due, or when WakeHeldFor or WakeCommand frees it.
 */
#include "sealdesk/road/commandqueue.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace seal::station {
namespace {

template <typename List>
auto findPath(List& list, const std::string& path) {
    return std::find_if(list.begin(), list.end(), [&path](const TCommandRec& command) { return command.Path == path; });
}

template <typename List>
std::vector<std::string> pathsOf(const List& list) {
    std::vector<std::string> paths;
    paths.reserve(list.size());
    for (const TCommandRec& command : list) {
        paths.push_back(command.Path);
    }
    return paths;
}

template <typename List>
auto findHeld(List& list, const std::string& path) {
    return std::find_if(list.begin(), list.end(), [&path](const auto& held) { return held.command.Path == path; });
}

// A taker with no ESD takes every command; one with an ESD takes its own pinned commands and,
// unless pinnedOnly, unpinned ones: taker "A" takes "A" and "" but never "B".
bool Takes(const TCommandTaker& taker, const TCommandRec& command) {
    if (taker.esdNo.empty()) {
        return true;
    }
    return command.esdNo == taker.esdNo || (command.esdNo.empty() && !taker.pinnedOnly);
}

void removeIfPresent(const std::string& path) {
    std::error_code ignored;  // a file already gone is what we want
    std::filesystem::remove(path, ignored);
}

}  // namespace

bool CommandQueue::Enqueue(TCommandRec command) {
    // Goes through EnqueueRead so the duplicate check and the append happen under one lock.
    return EnqueueRead([&command]() -> std::optional<TCommandRec> { return std::move(command); });
}

bool CommandQueue::EnqueueRead(const std::function<std::optional<TCommandRec>()>& read) {
    bool pinned = false;
    {
        const std::lock_guard lock(mutex_);
        // read runs while the lock is held, so no other thread can add, take or finish the same
        // path between the read and the append.
        auto command = read();
        if (!command || containsLocked(command->Path)) {
            return false;
        }
        pinned = !command->esdNo.empty();
        pending_.push_back(std::move(*command));
    }
    notifyArrival(pinned);
    return true;
}

bool CommandQueue::Contains(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    return containsLocked(path);
}

bool CommandQueue::containsLocked(const std::string& path) const {
    return findPath(pending_, path) != pending_.end() || findPath(inProgress_, path) != inProgress_.end() ||
           findHeld(held_, path) != held_.end();
}

void CommandQueue::wakeDueLocked() {
    const auto now = std::chrono::steady_clock::now();
    for (auto it = held_.begin(); it != held_.end();) {
        // A record due at or before now joins the end of pending_, behind the commands already
        // waiting.
        if (it->due <= now) {
            pending_.push_back(std::move(it->command));
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<TCommandRec> CommandQueue::TakeNextCommand() {
    const std::lock_guard lock(mutex_);
    return takeLocked({});
}

std::optional<TCommandRec> CommandQueue::takeLocked(const TCommandTaker& taker) {
    wakeDueLocked();
    const auto it = std::find_if(pending_.begin(), pending_.end(), [&](const TCommandRec& command) {
        return Takes(taker, command);
    });
    if (it == pending_.end()) {
        return std::nullopt;
    }
    TCommandRec command = std::move(*it);
    pending_.erase(it);
    inProgress_.push_back(command);
    return command;
}

std::optional<TCommandRec> CommandQueue::WaitNextCommand(std::chrono::milliseconds timeout, std::stop_token stop,
                                                         const TCommandTaker& taker) {
    std::unique_lock lock(mutex_);
    // The predicate looks only at pending_, so a held record coming due does not end the wait;
    // takeLocked picks it up once the timeout passes or another notification arrives.
    arrived_.wait_for(lock, stop, timeout, [&] {
        return std::any_of(pending_.begin(), pending_.end(),
                           [&](const TCommandRec& command) { return Takes(taker, command); });
    });
    // On stop nothing is taken, even when a command waits, so a stopping worker puts nothing into
    // inProgress_.
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    return takeLocked(taker);
}

bool CommandQueue::RequeueCommand(const std::string& Path) { return requeue(Path, std::nullopt); }

bool CommandQueue::PinCommand(const std::string& Path, const std::string& esdNo) { return requeue(Path, esdNo); }

bool CommandQueue::requeue(const std::string& Path, const std::optional<std::string>& pin) {
    bool pinned = false;
    {
        const std::lock_guard lock(mutex_);
        const auto it = findPath(inProgress_, Path);
        if (it == inProgress_.end()) {
            return false;
        }
        // Only a pin overwrites esdNo; RequeueCommand keeps whatever pin the record already had.
        if (pin) {
            it->esdNo = *pin;
        }
        pinned = !it->esdNo.empty();
        pending_.push_back(std::move(*it));
        inProgress_.erase(it);
    }
    notifyArrival(pinned);
    return true;
}

void CommandQueue::notifyArrival(bool pinned) {
    // A pinned command is for one ESD's workers: waking one worker of
    // another ESD would leave it waiting.
    if (pinned) {
        arrived_.notify_all();
    } else {
        arrived_.notify_one();
    }
}

// Only a command in progress can be held; with an empty waitsForEsd it comes back only when due or
// through WakeCommand.
bool CommandQueue::HoldCommand(const std::string& Path, std::chrono::steady_clock::time_point due,
                               const std::string& waitsForEsd) {
    const std::lock_guard lock(mutex_);
    const auto it = findPath(inProgress_, Path);
    if (it == inProgress_.end()) {
        return false;
    }
    held_.push_back({std::move(*it), due, waitsForEsd});
    inProgress_.erase(it);
    return true;
}

void CommandQueue::WakeHeldFor(const std::string& esdNo) {
    bool woken = false;
    {
        const std::lock_guard lock(mutex_);
        for (auto it = held_.begin(); it != held_.end();) {
            // An empty waitsForEsd never matches, so WakeHeldFor with an empty number frees
            // nothing.
            if (!it->waitsForEsd.empty() && it->waitsForEsd == esdNo) {
                pending_.push_back(std::move(it->command));
                it = held_.erase(it);
                woken = true;
            } else {
                ++it;
            }
        }
    }
    if (woken) {
        // notify_all, as the freed records may suit takers of different ESDs.
        arrived_.notify_all();
    }
}

bool CommandQueue::WakeCommand(const std::string& Path) {
    bool pinned = false;
    {
        const std::lock_guard lock(mutex_);
        const auto it = findHeld(held_, Path);
        if (it == held_.end()) {
            return false;
        }
        pinned = !it->command.esdNo.empty();
        pending_.push_back(std::move(it->command));
        held_.erase(it);
    }
    notifyArrival(pinned);
    return true;
}

// Puts the caller's record into inProgress_ whether or not it was queued, dropping a pending or
// held copy first; it is refused only when the path is already in progress.
bool CommandQueue::ClaimCommand(const TCommandRec& command) {
    const std::lock_guard lock(mutex_);
    if (findPath(inProgress_, command.Path) != inProgress_.end()) {
        return false;
    }
    if (const auto it = findHeld(held_, command.Path); it != held_.end()) {
        held_.erase(it);
    }
    if (const auto it = findPath(pending_, command.Path); it != pending_.end()) {
        pending_.erase(it);
    }
    inProgress_.push_back(command);
    return true;
}

void CommandQueue::FinishCommand(const std::string& Path, const std::string& InvoicePath) {
    const std::lock_guard lock(mutex_);
    finishLocked(Path, InvoicePath);
}

void CommandQueue::finishLocked(const std::string& Path, const std::string& InvoicePath) {
    // The files are deleted before the lists drop the path, both under the lock, so an EnqueueRead
    // cannot find the path gone from the lists while its file is still on disk.
    removeIfPresent(Path);
    removeIfPresent(InvoicePath);
    if (const auto it = findPath(pending_, Path); it != pending_.end()) {
        pending_.erase(it);
    }
    if (const auto it = findPath(inProgress_, Path); it != inProgress_.end()) {
        inProgress_.erase(it);
    }
    if (const auto it = findHeld(held_, Path); it != held_.end()) {
        held_.erase(it);
    }
}

void CommandQueue::FinishCommandInProgress(const std::string& Path, const std::string& InvoicePath) {
    const std::lock_guard lock(mutex_);
    // A path that is pending, held or not queued is left alone, its files included.
    if (findPath(inProgress_, Path) != inProgress_.end()) {
        finishLocked(Path, InvoicePath);
    }
}

// Copies taken under the lock; they can be out of date as soon as they are returned.
std::vector<std::string> CommandQueue::PendingPaths() const {
    const std::lock_guard lock(mutex_);
    return pathsOf(pending_);
}

std::vector<std::string> CommandQueue::InProgressPaths() const {
    const std::lock_guard lock(mutex_);
    return pathsOf(inProgress_);
}

std::vector<std::string> CommandQueue::HeldPaths() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& held : held_) {
        paths.push_back(held.command.Path);
    }
    return paths;
}

}  // namespace seal::station
