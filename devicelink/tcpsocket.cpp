/*
 * Implements the deadline-bounded TCP connection. connect resolves the host to IPv4 addresses and
 * tries each with a non-blocking connect. sendAll and receive loop over non-blocking send and
 * recv. Every wait for readiness goes through waitFor, which polls in slices of at most 20 ms and
 * reads the injected clock again between them. The descriptor fd_ is the only state: close resets
 * it to -1, and every loop stops once it is negative. A caller takes one deadline from
 * deadlineAfter and passes it to each step, so the steps share one time budget.
 */
#include "devicelink/tcpsocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>

namespace seal {
namespace {

// How long one poll may block before the clock is asked again: short enough
// that a test clock's jump is noticed at once, long enough to cost nothing.
constexpr std::chrono::milliseconds kPollSlice{20};

struct AddrInfoFree {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

TcpSocket::~TcpSocket() {
    close();
}

void TcpSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool TcpSocket::waitFor(short events, Deadline deadline) {
    for (;;) {
        // What is already there counts even when the deadline has passed:
        // a time-out means nothing came, not that we looked too late.
        const auto now = clock_->now();
        const bool expired = now >= deadline;
        // Rounding up keeps the loop from spinning with a zero timeout while time remains: 0.4 ms
        // left waits 1 ms. When 300 ms are left, each poll waits 20 ms and the time left is worked
        // out again.
        const auto left = expired ? std::chrono::milliseconds(0)
                                  : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd entry{fd_, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kPollSlice).count()));
        if (ready > 0) {
            // Errors and hang-ups count as ready: the following call reports them.
            return true;
        }
        // An interrupted poll, or a 20 ms slice that ran out before the deadline, goes round
        // again.
        if ((ready < 0 && errno != EINTR) || expired) {
            return false;
        }
    }
}

bool TcpSocket::connect(const std::string& host, int port, std::chrono::milliseconds timeout) {
    close();
    if (port <= 0 || port > 65535) {
        return false;
    }
    const Deadline deadline = deadlineAfter(timeout);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        // The socket is non-blocking from creation, so connect returns EINPROGRESS instead of
        // blocking past the deadline.
        fd_ = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (fd_ < 0) {
            continue;
        }
        int result = ::connect(fd_, address->ai_addr, address->ai_addrlen);
        // Writability ends a pending attempt; SO_ERROR then tells whether it succeeded or was
        // refused.
        if (result != 0 && errno == EINPROGRESS && waitFor(POLLOUT, deadline)) {
            int error = 0;
            socklen_t length = sizeof error;
            result = (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) ? 0 : -1;
        }
        if (result == 0) {
            // Frames are written whole; sending them at once keeps the device's wait short.
            const int on = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return true;
        }
        // A failed address closes its descriptor before the next is tried; when every address
        // fails, fd_ is left at -1.
        close();
    }
    return false;
}

void TcpSocket::discardPending() {
    std::array<std::uint8_t, 512> scratch{};
    // MSG_DONTWAIT makes the first empty read end the loop. A closed peer, which reads 0, ends it
    // too.
    while (fd_ >= 0 && ::recv(fd_, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0) {
    }
}

bool TcpSocket::sendAll(std::span<const std::uint8_t> bytes, Deadline deadline) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // With MSG_NOSIGNAL, a closed peer gives an EPIPE error here instead of raising SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(POLLOUT, deadline)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return fd_ >= 0;
}

long TcpSocket::receive(std::uint8_t* into, std::size_t count, Deadline deadline) {
    std::size_t received = 0;
    while (fd_ >= 0 && received < count) {
        const ssize_t n = ::recv(fd_, into + received, count - received, MSG_DONTWAIT);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;  // the peer closed
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(POLLIN, deadline)) {
                // On time-out the count received so far is returned; callers compare it with
                // count.
                break;
            }
        } else {
            return -1;
        }
    }
    return static_cast<long>(received);
}

}  // namespace seal
