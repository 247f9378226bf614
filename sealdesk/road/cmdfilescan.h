#pragma once

// The command-file scanner: queues the command files of the Request folder
// that can be taken. It is woken at once when a file in the folder is closed
// after writing or moved in, and scans every 500 ms anyway, so nothing is
// missed where the folder cannot be watched (or an event is lost).

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/dirwatch.h"
#include "platform/files.h"
#include "sealdesk/road/commandfile.h"
#include "sealdesk/road/commandnames.h"
#include "sealdesk/road/commandqueue.h"

namespace seal::station {

inline constexpr std::chrono::milliseconds kCommandScanInterval{500};

// What the scans learnt of the command files they did not queue. A file is
// read again only once it or its invoice changed (name, size, change time):
// with thousands of commands waiting for their invoices, reading each one on
// every scan kept the station busy. A file whose name cannot be served is
// logged as refused once. Used by one scanner at a time.
class TScanMemory {
public:
    // Reads the command file (and for "I" looks at its invoice): IsCommandReady.
    using ReadyCheck = std::function<bool(const std::string& commandPath, const std::string& invoicePath)>;

    explicit TScanMemory(ReadyCheck isReady = IsCommandReady) : isReady_(std::move(isReady)) {}

private:
    friend int ScanRequestFolder(CommandQueue& queue, const TCommandFolders& folders, TScanMemory& memory);

    // The command file's stamp and its invoice's when the file was last read.
    struct Seen {
        FileStamp command;
        std::string invoiceName;
        std::optional<FileStamp> invoice;
    };

    ReadyCheck isReady_;
    std::map<std::string, Seen> notReady_;  // by file name
    std::set<std::string> refused_;         // file names
};

// One scan: the regular, not hidden, non-empty files of the Request folder
// whose names start with a command prefix; each that is in neither
// list, belongs to a triple and can be read (for "I" with its invoice) is
// appended to the pending list, read and queued under the station lock. A file
// that cannot be read yet is left for a later scan, and read then only when
// it or its invoice changed. Returns how many were queued.
int ScanRequestFolder(CommandQueue& queue, const TCommandFolders& folders, TScanMemory& memory);

struct TScanOptions {
    // The fallback scan's interval; none scans only when the folder reports a
    // new file (for tests that show the watch at work).
    std::optional<std::chrono::milliseconds> fallbackInterval = kCommandScanInterval;
};

class TProcCmdFileThd {
public:
    // Starts the thread: one scan at once, then one on every wake.
    TProcCmdFileThd(CommandQueue& queue, TCommandFolders folders, TScanOptions options = {});
    // Asks the thread to end and waits for it.
    ~TProcCmdFileThd();
    TProcCmdFileThd(const TProcCmdFileThd&) = delete;
    TProcCmdFileThd& operator=(const TProcCmdFileThd&) = delete;

    void RequestStop();

    // How many times the folder watch woke the thread for a new file.
    int WatchWakes() const { return watchWakes_.load(); }
    // How many scans ran.
    int Scans() const { return scans_.load(); }

private:
    void Execute(std::stop_token stop);

    CommandQueue& queue_;
    const TCommandFolders folders_;
    const TScanOptions options_;
    DirWatch watch_;
    TScanMemory memory_;
    std::atomic<int> watchWakes_{0};
    std::atomic<int> scans_{0};
    std::jthread thread_;  // last: started once everything above is ready
};

}  // namespace seal::station
