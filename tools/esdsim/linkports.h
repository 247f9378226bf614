#pragma once

// The link listeners of the simulator: link frames (linkframe.h) carrying the
// command frames of the device, on a UDP port (one datagram each way) and on
// a pseudo-terminal (a byte stream, as on a serial line). Each runs its own
// thread and serves one station through one LinkPeer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/esdsim/linkpeer.h"

namespace seal::esdsim {

using LinkLog = std::function<void(std::string_view)>;

// A serving thread whose poll also watches a wake-up descriptor, so that
// stopping never waits out a poll.
class PortThread {
public:
    PortThread();  // throws std::runtime_error when no descriptor can be had
    ~PortThread();
    PortThread(const PortThread&) = delete;
    PortThread& operator=(const PortThread&) = delete;

    void start(std::function<void()> run);
    // Wakes the thread and waits for it; idempotent.
    void stop();
    int wakeFd() const { return wakeFd_; }

private:
    int wakeFd_ = -1;
    std::thread thread_;
};

class LinkUdpPort {
public:
    // Binds the IPv4 address and port (0: any free one) and starts serving.
    // Throws std::runtime_error when it cannot bind.
    LinkUdpPort(Simulator& simulator, std::string serial, const std::string& address, std::uint16_t port, LinkLog log);
    ~LinkUdpPort();
    LinkUdpPort(const LinkUdpPort&) = delete;
    LinkUdpPort& operator=(const LinkUdpPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    void run();

    PortThread thread_;
    LinkPeer peer_;
    LinkLog log_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class LinkPtyPort {
public:
    // Opens a pseudo-terminal and starts serving at its master; the station
    // opens the slave as its serial port. Throws std::runtime_error when no
    // pseudo-terminal can be had.
    LinkPtyPort(Simulator& simulator, std::string serial, LinkLog log);
    ~LinkPtyPort();
    LinkPtyPort(const LinkPtyPort&) = delete;
    LinkPtyPort& operator=(const LinkPtyPort&) = delete;

    const std::string& slavePath() const { return slavePath_; }

private:
    void run();
    // Answers every whole frame at the start of pending and drops what
    // cannot begin one.
    void process(std::string& pending);
    void send(const std::vector<std::uint8_t>& bytes);

    PortThread thread_;
    LinkPeer peer_;
    LinkLog log_;
    int master_ = -1;
    // Held open so that the master never reads the end of the line while the
    // station has the port closed, and set raw before the station opens it.
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace seal::esdsim
