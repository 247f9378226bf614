#pragma once

// The datagram socket under the link's UDP mode: one datagram out per frame,
// one datagram in per answer. IPv4, as the device's address is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace seal {

class UdpSocket {
public:
    // An unbound IPv4 datagram socket (the system picks the local port at the
    // first send). Throws std::runtime_error when none can be made.
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Sends the bytes as one datagram. Throws std::runtime_error when the host
    // does not resolve, the port is out of range or the send fails.
    void SendTo(const std::string& host, int port, std::span<const std::uint8_t> bytes);
    // One waiting datagram, at most maxBytes of it; nothing when none waits.
    // Throws std::runtime_error on a socket error.
    std::optional<std::vector<std::uint8_t>> TryReceive(std::size_t maxBytes);

private:
    int fd_ = -1;
};

}  // namespace seal
