#include "sealdesk/road/cmdfilescan.h"

#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "common/pubfunc.h"
#include "platform/filesearch.h"
#include "sealdesk/road/commandfile.h"

namespace seal::station {

int ScanRequestFolder(CommandQueue& queue, const TCommandFolders& folders, TScanMemory& memory) {
    // The listing and the look-up of what is queued run without the queue's
    // lock: with a thousand files waiting they take long enough to hold up
    // every worker. A file that was taken and finished meanwhile is gone and
    // no longer ready; one still queued is refused by EnqueueRead.
    // A name under a longer prefix also matches the shorter ones: list each file once.
    std::set<std::string> found;
    for (const TPrefixRec& triple : folders.triples) {
        for (const auto& path : findFiles(folders.RequestFolder, triple.Command + "*", true)) {
            found.insert(path.string());
        }
    }
    // What is gone is forgotten: a file of its name later is a new one.
    std::erase_if(memory.notReady_, [&](const auto& seen) { return !found.contains(seen.first); });
    std::erase_if(memory.refused_, [&](const std::string& path) { return !found.contains(path); });
    std::set<std::string> known;
    for (auto&& paths : {queue.PendingPaths(), queue.InProgressPaths()}) {
        known.insert(paths.begin(), paths.end());
    }
    int queued = 0;
    for (const std::string& path : found) {
        if (known.contains(path)) {
            continue;
        }
        const auto command = CommandRecFor(path, folders);
        if (!command) {
            if (memory.refused_.insert(path).second) {
                LogLine(CommandNameProblem(path, folders).value_or(path));
            }
            continue;
        }
        // Stamped before the read: a change during the read shows at the next scan.
        const TScanMemory::Seen seen{fileStamp(command->Path), fileStamp(command->InvoicePath)};
        if (const auto last = memory.notReady_.find(path); last != memory.notReady_.end() && last->second == seen) {
            continue;
        }
        bool notReady = false;  // read and found wanting, not merely held or queued already
        const bool added = queue.EnqueueRead([&]() -> std::optional<TCommandRec> {
            notReady = !memory.isReady_(command->Path, command->InvoicePath);
            return notReady ? std::nullopt : command;
        });
        if (notReady) {
            memory.notReady_[path] = seen;
        } else {
            memory.notReady_.erase(path);
        }
        queued += added ? 1 : 0;
    }
    return queued;
}

TProcCmdFileThd::TProcCmdFileThd(CommandQueue& queue, TCommandFolders folders, TScanOptions options)
    : queue_(queue),
      folders_(std::move(folders)),
      options_(options),
      watch_(folders_.RequestFolder),
      thread_([this](std::stop_token stop) { Execute(stop); }) {}

TProcCmdFileThd::~TProcCmdFileThd() { RequestStop(); }

void TProcCmdFileThd::RequestStop() {
    thread_.request_stop();
}

void TProcCmdFileThd::Execute(std::stop_token stop) {
    const std::stop_callback wakeOnStop(stop, [this] { watch_.interrupt(); });
    while (!stop.stop_requested()) {
        try {
            ScanRequestFolder(queue_, folders_, memory_);
        } catch (const std::exception& error) {
            LogLine(std::string("TProcCmdFileThd.Execute:") + error.what());
        }
        ++scans_;
        const DirWatch::Wake wake = watch_.wait(options_.fallbackInterval);
        if (wake == DirWatch::Wake::FileArrived) {
            ++watchWakes_;
        }
    }
}

}  // namespace seal::station
