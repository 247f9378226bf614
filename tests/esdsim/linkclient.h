#pragma once

// Bare stations for the simulator's link listeners: they send link frames
// built by the device's own frame code and read whole answering frames,
// with no knowledge of the library's link.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <netinet/in.h>

#include "tools/esdsim/linkframe.h"

namespace seal::esdsim::test {

using Bytes = std::vector<std::uint8_t>;

// The command item the stations send with (the library's "download" item).
inline constexpr std::uint32_t kLinkItem = 0x90010000u;

class LinkUdpClient {
public:
    // serial: the EcrNo of the frames it sends.
    LinkUdpClient(std::uint16_t port, std::string serial);
    ~LinkUdpClient();
    LinkUdpClient(const LinkUdpClient&) = delete;
    LinkUdpClient& operator=(const LinkUdpClient&) = delete;

    void send(const Bytes& datagram);
    // The next answering frame (a refused one too); nothing within the wait.
    std::optional<LinkFrame> receive(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // One block of a transfer with the item, and its answer.
    std::optional<LinkFrame> block(std::uint16_t packet, std::string_view data,
                                   std::chrono::milliseconds wait = std::chrono::seconds(10));

private:
    int fd_ = -1;
    std::string serial_;
    sockaddr_in to_{};
};

class LinkSerialClient {
public:
    // Opens the pseudo-terminal's slave as a raw serial line.
    explicit LinkSerialClient(const std::string& path);
    ~LinkSerialClient();
    LinkSerialClient(const LinkSerialClient&) = delete;
    LinkSerialClient& operator=(const LinkSerialClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void write(const Bytes& bytes);
    // One whole answering frame, however it is cut on the line.
    std::optional<LinkFrame> read(std::chrono::milliseconds wait = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);

}  // namespace seal::esdsim::test
