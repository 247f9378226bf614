#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace seal::test {

// Appends exactly count bytes from the socket to into. False when the peer
// closes, fails, or sends nothing for guardMs (a real-time guard so that a
// broken test fails instead of hanging).
bool ReadExactly(int fd, std::string& into, std::size_t count, int guardMs = 20000);

// A TCP socket connected to 127.0.0.1:port; throws std::runtime_error when
// nothing accepts there.
int ConnectLoopback(std::uint16_t port);

// True when the peer ended or reset the connection within the wait; false
// while it stays open, also when it sends bytes.
bool ClosedByPeer(int fd, std::chrono::milliseconds wait);

}  // namespace seal::test
