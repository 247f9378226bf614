#include "sealdesk/road/cmdfilescan.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "common/pubfunc.h"
#include "platform/filesearch.h"
#include "sealdesk/road/apidocuments.h"
#include "sealdesk/road/commandfile.h"

namespace seal::station {

namespace {

bool IsCommandCandidate(const std::string& name, const FileStamp& stamp, const TCommandFolders& folders) {
    if (name.front() == '.' || stamp.type != S_IFREG || stamp.size == 0) {
        return false;
    }
    return std::any_of(folders.triples.begin(), folders.triples.end(),
                       [&](const TPrefixRec& triple) { return wildcardMatch(triple.Command + "*", name, true); });
}

}  // namespace

int ScanRequestFolder(CommandQueue& queue, const TCommandFolders& folders, TScanMemory& memory) {
    // One listing, one look at each entry by its name inside the folder; the
    // invoices' stamps come from the same listing. The listing and the
    // look-up of what is queued run without the queue's lock: with a thousand
    // files waiting they take long enough to hold up every worker. A file
    // that was taken and finished meanwhile is gone and no longer ready; one
    // still queued is refused by EnqueueRead.
    const auto entries = folderStamps(folders.RequestFolder);
    const auto stampOf = [&](const std::string& name) -> std::optional<FileStamp> {
        const auto entry = entries.find(name);
        return entry == entries.end() ? std::nullopt : std::optional(entry->second);
    };
    // What is gone is forgotten: a file of its name later is a new one.
    std::erase_if(memory.notReady_, [&](const auto& seen) { return !entries.contains(seen.first); });
    std::erase_if(memory.refused_, [&](const std::string& name) { return !entries.contains(name); });
    std::set<std::string> known;
    for (auto&& paths : {queue.PendingPaths(), queue.InProgressPaths()}) {
        known.insert(paths.begin(), paths.end());
    }
    int queued = 0;
    for (const auto& [name, stamp] : entries) {
        if (!IsCommandCandidate(name, stamp, folders)) {
            continue;
        }
        const std::string path = folders.RequestFolder + name;
        if (known.contains(path)) {
            continue;
        }
        if (const auto last = memory.notReady_.find(name); last != memory.notReady_.end() &&
                                                            last->second.command == stamp &&
                                                            last->second.invoice == stampOf(last->second.invoiceName)) {
            continue;
        }
        const auto command = CommandRecFor(path, folders);
        if (!command) {
            if (memory.refused_.insert(name).second) {
                LogLine(CommandNameProblem(path, folders).value_or(path));
            }
            continue;
        }
        // Stamped before the read: a change during the read shows at the next scan.
        const std::string invoiceName = std::filesystem::path(command->InvoicePath).filename().string();
        TScanMemory::Seen seen{stamp, invoiceName, stampOf(invoiceName)};
        bool notReady = false;  // read and found wanting, not merely held or queued already
        const bool added = queue.EnqueueRead([&]() -> std::optional<TCommandRec> {
            notReady = !memory.isReady_(command->Path, command->InvoicePath);
            if (notReady) {
                return std::nullopt;
            }
            TCommandRec ready = *command;
            if (folders.apiDocuments) {
                // Only the ESD it names takes it; one that reads as no API
                // command is taken anyway and answered by the worker.
                ready.esdNo = ReadApiCommand(command->Path).value_or(TApiCommandFields{}).esdNo;
            }
            return ready;
        });
        if (notReady) {
            memory.notReady_.insert_or_assign(name, std::move(seen));
        } else {
            memory.notReady_.erase(name);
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
