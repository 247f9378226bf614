#pragma once

// One TCP connection with every wait bounded by a deadline on the injected
// clock. The socket is non-blocking; waits poll it in short slices and check
// the clock between them, so a test clock that jumps ends a wait at once
// while the real clock gives the documented time-outs.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/clock.h"

namespace seal {

class TcpSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    explicit TcpSocket(Clock& clock) : clock_(&clock) {}
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects to an IPv4 host (address or name) within the time-out; an open
    // connection is closed first. False when refused, unreachable or too slow.
    bool connect(const std::string& host, int port, std::chrono::milliseconds timeout);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Throws away whatever the peer sent that nobody asked for yet.
    void discardPending();
    // Sends every byte before the deadline.
    bool sendAll(std::span<const std::uint8_t> bytes, Deadline deadline);
    // Receives until count bytes arrived, the peer closed or the deadline
    // passed; the number of bytes received, or -1 on a socket error.
    long receive(std::uint8_t* into, std::size_t count, Deadline deadline);

    Deadline deadlineAfter(std::chrono::milliseconds timeout) const { return clock_->now() + timeout; }

private:
    // Waits for the events until the deadline; false on time-out or error.
    bool waitFor(short events, Deadline deadline);

    Clock* clock_;
    int fd_ = -1;
};

}  // namespace seal
