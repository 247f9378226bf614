#pragma once

// Reachability probes of a networked device: one ICMP echo, or a TCP connect
// to its port. Both wait on the injected clock, so a test clock's time-out
// runs in no time.

#include <chrono>
#include <string>

#include "platform/clock.h"

namespace seal {

enum class EchoResult {
    Replied,       // an echo reply with a non-empty payload came back in time
    NoReply,       // sent, but nothing matching came back in time (or no route)
    NotPermitted,  // the system refuses both raw and unprivileged ICMP sockets
};

// Sends one ICMP echo request to an IPv4 address (dotted text or a host name
// that resolves to one) and waits up to timeout for its reply. Uses an
// unprivileged ICMP datagram socket where the system allows one, else a raw
// socket. A name that does not resolve is NoReply.
EchoResult SendIcmpEcho(const std::string& host, std::chrono::milliseconds timeout, Clock& clock = systemClock());

// True when a TCP connection to host:port is accepted within timeout; the
// connection is closed at once. False for a refused or silent port, a port
// outside 1..65535 or a host that does not resolve.
bool ProbeTcpConnect(const std::string& host, int port, std::chrono::milliseconds timeout,
                     Clock& clock = systemClock());

}  // namespace seal
