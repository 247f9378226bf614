/*
 * Closes any connection whose request is not read within `limit_` on `clock_`. `start` launches a
 * thread that runs `checkOnce` every `interval_`. `checkOnce` compares the open connections on the
 * local port with `byRemotePort_`, a per-peer record that handler threads update through
 * `answering` and `answered` under the same mutex. A peer's time pauses from `answering` to
 * `answered`, and `answered` restarts it from now. The destructor calls `stop`, which ends and
 * joins the thread.
 */
#include "tools/gsissim/requesttimer.h"

#include <string>
#include <vector>

#include "tools/gsissim/connections.h"

namespace seal::gsissim {

RequestTimer::RequestTimer(Clock& clock, std::chrono::milliseconds limit, std::function<void(std::string_view)> log,
                           std::chrono::milliseconds interval)
    : clock_(clock), limit_(limit), interval_(interval), log_(std::move(log)) {}

RequestTimer::~RequestTimer() { stop(); }

void RequestTimer::start(int localPort) {
    stopping_ = false;
    thread_ = std::thread([this, localPort] { run(localPort); });
}

void RequestTimer::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void RequestTimer::answering(int remotePort) {
    const std::lock_guard lock(mutex_);
    byRemotePort_[remotePort].answering = true;
}

void RequestTimer::answered(int remotePort) {
    const std::lock_guard lock(mutex_);
    Watched& watched = byRemotePort_[remotePort];
    watched.answering = false;
    watched.since = clock_.now();
}

void RequestTimer::run(int localPort) {
    std::unique_lock lock(mutex_);
    // The predicate makes the wait return true once `stopping_` is set, which ends the loop. The
    // mutex is released during `checkOnce`, so handler threads calling `answering` or `answered`
    // never wait on a scan.
    while (!wake_.wait_for(lock, interval_, [this] { return stopping_; })) {
        lock.unlock();
        checkOnce(localPort);
        lock.lock();
    }
}

void RequestTimer::checkOnce(int localPort) {
    const std::vector<ServerConnection> open = ServerConnections(localPort);
    const auto now = clock_.now();
    std::vector<ServerConnection> overdue;
    {
        const std::lock_guard lock(mutex_);
        std::map<int, Watched> seen;
        for (const ServerConnection& connection : open) {
            auto found = byRemotePort_.find(connection.remotePort);
            // A record counts only for the same descriptor. If a remote port reappears with a new
            // fd, its time starts at now and only the answering flag is carried over. This covers
            // `answering` being called before the timer first saw the connection.
            Watched watched = found != byRemotePort_.end() && found->second.fd == connection.fd
                                  ? found->second
                                  : Watched{connection.fd, now, found != byRemotePort_.end() && found->second.answering};
            watched.fd = connection.fd;
            // Example: with a 10000 ms limit, a peer idle since 9999 ms ago survives this pass,
            // and one idle for 10000 ms is shut down.
            if (!watched.answering && now - watched.since >= limit_) {
                overdue.push_back(connection);
                continue;
            }
            seen.emplace(connection.remotePort, watched);
        }
        // Records of closed connections, and of overdue ones, are left out of `seen`, so the swap
        // drops them.
        byRemotePort_.swap(seen);
    }
    for (const ServerConnection& connection : overdue) {
        if (ShutDownConnection(connection, localPort) && log_) {
            log_("request from port " + std::to_string(connection.remotePort) + " not read within " +
                 std::to_string(limit_.count()) + " ms: connection closed");
        }
    }
}

}  // namespace seal::gsissim
