/*
 * Wakes a waiter when a file is closed after writing or moved into one folder, using inotify for
 * arrivals and an eventfd for interrupt(). Each wait() first tries the watch again, then polls
 * both descriptors. An interrupt takes precedence: any file events stay queued for the next wait.
 */
#include "platform/dirwatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace seal {
namespace {

constexpr std::uint32_t kArrivalEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

int pollTimeout(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) {
        return -1;
    }
    // No time-out becomes -1, which poll treats as waiting without end; a negative duration is
    // clamped to 0, an immediate check.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(timeout->count(), 0));
}

}  // namespace

DirWatch::DirWatch(std::filesystem::path folder) : folder_(std::move(folder)) {
    notifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    interruptFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    tryWatch();
}

DirWatch::~DirWatch() {
    if (notifyFd_ >= 0) {
        close(notifyFd_);
    }
    if (interruptFd_ >= 0) {
        close(interruptFd_);
    }
}

bool DirWatch::watching() const { return watchId_ >= 0; }

bool DirWatch::tryWatch() {
    if (watchId_ < 0 && notifyFd_ >= 0) {
        // IN_ONLYDIR: a plain file of the folder's name is not watched as the folder.
        watchId_ = inotify_add_watch(notifyFd_, folder_.c_str(), kArrivalEvents | IN_ONLYDIR);
    }
    return watching();
}

DirWatch::Wake DirWatch::wait(std::optional<std::chrono::milliseconds> timeout) {
    tryWatch();
    // poll ignores an entry whose descriptor is -1, so an unwatched folder waits only for an
    // interrupt or the time-out.
    std::array<pollfd, 2> fds{{{interruptFd_, POLLIN, 0}, {watching() ? notifyFd_ : -1, POLLIN, 0}}};
    int ready = 0;
    do {
        ready = poll(fds.data(), fds.size(), pollTimeout(timeout));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return Wake::TimedOut;
    }
    if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        // Reading the eventfd resets its counter, so several interrupt() calls made before one
        // wait produce a single Interrupted.
        [[maybe_unused]] const auto got = read(interruptFd_, &count, sizeof count);
        return Wake::Interrupted;
    }

    // Drain every queued event: one wake stands for all of them.
    bool arrived = false;
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        // The descriptor is nonblocking, so the loop ends once the queue is empty instead of
        // blocking.
        const ssize_t size = read(notifyFd_, buffer.data(), buffer.size());
        if (size <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < size;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            if ((event.mask & kArrivalEvents) != 0 || (event.mask & IN_Q_OVERFLOW) != 0) {
                arrived = true;  // after an overflow a scan finds whatever was missed
            }
            if ((event.mask & IN_IGNORED) != 0) {
                watchId_ = -1;  // the folder went away; watched again once it is back
            }
            // Each record is the fixed header followed by len bytes of name, so the next record
            // starts that far on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    return arrived ? Wake::FileArrived : Wake::TimedOut;
}

void DirWatch::interrupt() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(interruptFd_, &one, sizeof one);
}

}  // namespace seal
