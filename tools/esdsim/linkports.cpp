/*
 * Runs the device's framed link on a UDP socket or a pseudo-terminal, each port on its own thread
 * held by PortThread. Each port thread waits in poll on its descriptor and on PortThread's
 * eventfd. stop writes to that eventfd and joins, so a port's destructor ends the thread before it
 * closes the descriptors the thread uses. The UDP port takes one frame per datagram and answers
 * its sender. The pty port gathers a byte stream, cuts it into frames with scanLinkFrame and drops
 * a stalled partial frame. Both ports hand frames to their LinkPeer and write back whatever it
 * answers.
 */
#include "tools/esdsim/linkports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace seal::esdsim {
namespace {

// A frame begun on the serial line must be complete within this; after that
// its bytes are dropped, as the station sends the whole frame again anyway.
constexpr std::chrono::milliseconds kPartialFrameTimeout{500};
constexpr int kPollMs = 100;

[[noreturn]] void fail(const std::string& what) {
    // Reads the current errno, so it must be called before anything else can change errno.
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::span<const std::uint8_t> asBytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

// Non-blocking and close-on-exec. Nothing reads it, so once written it stays readable, and every
// later poll in the thread returns at once.
PortThread::PortThread() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) fail("eventfd");
}

PortThread::~PortThread() {
    stop();
    ::close(wakeFd_);
}

void PortThread::start(std::function<void()> run) {
    thread_ = std::thread(std::move(run));
}

void PortThread::stop() {
    // Returns if no thread was started or it was already joined, so the destructor may call it
    // after an explicit stop.
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
}

LinkUdpPort::LinkUdpPort(Simulator& simulator, std::string serial, const std::string& address, std::uint16_t port,
                         LinkLog log)
    : peer_(simulator, std::move(serial)), log_(std::move(log)) {
    in_addr ip{};
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1) {
        throw std::runtime_error("not an IPv4 address: " + address);
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) fail("socket");
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_addr = ip;
    bindAddress.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
        // errno is kept as text before close, which could change it.
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error("cannot bind the link port " + address + ":" + std::to_string(port) + ": " + reason);
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    // Started last, once fd_ and port_ are set, since run reads fd_.
    thread_.start([this] { run(); });
}

LinkUdpPort::~LinkUdpPort() {
    thread_.stop();
    ::close(fd_);
}

void LinkUdpPort::run() {
    // Large enough for the biggest frame: the head plus 65535 data bytes.
    std::vector<std::uint8_t> datagram(kLinkHeadSize + kLinkMaxData);
    for (;;) {
        std::array<pollfd, 2> fds{{{fd_, POLLIN, 0}, {thread_.wakeFd(), POLLIN, 0}}};
        // Waits with no timeout, so only a datagram or the wake-up ends the wait.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (n <= 0) continue;
        // One datagram is one frame; anything else in it is not looked at.
        const LinkScanResult scan = scanLinkFrame(std::span(datagram).first(static_cast<std::size_t>(n)));
        std::optional<std::vector<std::uint8_t>> answer;
        if (scan.result == LinkScan::Frame) {
            answer = peer_.onFrame(scan.frame);
        } else if (scan.result == LinkScan::BadCrc) {
            answer = peer_.refuseDamaged(scan.frame);
        } else if (log_) {
            log_("link udp: datagram of " + std::to_string(n) + " bytes is no link frame");
        }
        // The reply goes to the address the datagram came from; a failed send is not retried.
        if (answer) {
            ::sendto(fd_, answer->data(), answer->size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
    }
}

LinkPtyPort::LinkPtyPort(Simulator& simulator, std::string serial, LinkLog log)
    : peer_(simulator, std::move(serial)), log_(std::move(log)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
        // errno is saved across close so that fail reports the original error.
        const int saved = errno;
        if (master_ >= 0) ::close(master_);
        errno = saved;
        fail("no pseudo-terminal");
    }
    slavePath_ = name;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        const int saved = errno;
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        errno = saved;
        fail("cannot open " + slavePath_);
    }
    // Link frames are binary: no echo, no line editing, no translation.
    cfmakeraw(&tio);
    tcsetattr(slave_, TCSANOW, &tio);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_.start([this] { run(); });
}

LinkPtyPort::~LinkPtyPort() {
    thread_.stop();
    ::close(master_);
    ::close(slave_);
}

void LinkPtyPort::run() {
    using Clock = std::chrono::steady_clock;
    std::string pending;
    Clock::time_point lastByte = Clock::now();
    std::array<char, 4096> chunk;
    for (;;) {
        std::array<pollfd, 2> fds{{{master_, POLLIN, 0}, {thread_.wakeFd(), POLLIN, 0}}};
        // The finite timeout lets the partial-frame check run even when no bytes arrive.
        if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
        bool more = false;
        for (ssize_t n; (n = ::read(master_, chunk.data(), chunk.size())) > 0;) {
            pending.append(chunk.data(), static_cast<std::size_t>(n));
            more = true;
        }
        if (more) {
            lastByte = Clock::now();
            process(pending);
        } else if (!pending.empty() && Clock::now() - lastByte > kPartialFrameTimeout) {
            if (log_) log_("link pty: " + std::to_string(pending.size()) + " bytes of an unfinished frame dropped");
            pending.clear();
        }
    }
}

void LinkPtyPort::process(std::string& pending) {
    for (;;) {
        // Loops until the buffer is empty or holds only the start of a frame; every other result
        // removes at least one byte, so the loop ends.
        const LinkScanResult scan = scanLinkFrame(asBytes(pending));
        switch (scan.result) {
        case LinkScan::NeedMore:
            return;
        case LinkScan::NoStart: {
            // Noise on the line: skip to the next byte that may begin a frame.
            const auto next = pending.find(static_cast<char>(kLinkStart), 1);
            pending.erase(0, next == std::string::npos ? pending.size() : next);
            continue;
        }
        case LinkScan::BadSum:
            // Its length cannot be trusted: look for a frame one byte on.
            pending.erase(0, 1);
            continue;
        case LinkScan::BadCrc:
            // The frame's bytes are removed before the answer is sent, so the next scan starts
            // after them.
            pending.erase(0, scan.size);
            send(peer_.refuseDamaged(scan.frame));
            continue;
        case LinkScan::Frame:
            pending.erase(0, scan.size);
            if (const auto answer = peer_.onFrame(scan.frame)) {
                send(*answer);
            }
            continue;
        }
    }
}

void LinkPtyPort::send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Any other error drops the rest of the answer.
        if (n < 0 && errno != EAGAIN) return;
        // The line is full until the station reads; the wake-up ends the wait.
        std::array<pollfd, 2> fds{{{master_, POLLOUT, 0}, {thread_.wakeFd(), POLLIN, 0}}};
        // Waits up to 100 ms for room, then tries the write again.
        if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
    }
}

}  // namespace seal::esdsim
