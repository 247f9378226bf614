#pragma once

// Waiting for files to arrive in one folder: a file closed after writing or
// moved in wakes the waiter. Where the folder cannot be watched (it does not
// exist yet, or the system refuses) the wait is only a time-out, and watching
// is tried again on the next wait.

#include <chrono>
#include <filesystem>
#include <optional>

namespace seal {

class DirWatch {
public:
    enum class Wake {
        FileArrived,  // a file was closed after writing or moved into the folder
        TimedOut,     // the time ran out, or the folder saw only other changes
        Interrupted,  // interrupt() was called
    };

    explicit DirWatch(std::filesystem::path folder);
    ~DirWatch();
    DirWatch(const DirWatch&) = delete;
    DirWatch& operator=(const DirWatch&) = delete;

    // True while the folder is watched.
    bool watching() const;

    // Waits for a file to arrive, for at most timeout (none: without end), or
    // until interrupt(). One call may stand for several arrivals.
    Wake wait(std::optional<std::chrono::milliseconds> timeout);

    // Wakes the current or the next wait(); safe from any thread.
    void interrupt();

private:
    bool tryWatch();

    std::filesystem::path folder_;
    int notifyFd_ = -1;
    int watchId_ = -1;
    int interruptFd_ = -1;
};

}  // namespace seal
