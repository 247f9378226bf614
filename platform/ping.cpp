#include "platform/ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace seal {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

// How long one poll may block before the clock is asked again: short enough
// that a test clock's jump is noticed at once, long enough to cost nothing.
constexpr std::chrono::milliseconds kPollSlice{20};

// The echo carries a payload so that a reply proves a non-zero byte count.
constexpr std::size_t kEchoPayload = 32;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// True when the descriptor is ready for the events before the deadline on the
// clock. Errors and hang-ups count as ready: the call that follows reports them.
bool waitReady(int fd, short events, Deadline deadline, const Clock& clock) {
    for (;;) {
        const auto now = clock.now();
        const bool expired = now >= deadline;
        const auto left =
            expired ? std::chrono::milliseconds(0) : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kPollSlice).count()));
        if (ready > 0) {
            return true;
        }
        if ((ready < 0 && errno != EINTR) || expired) {
            return false;
        }
    }
}

std::optional<sockaddr_in> resolveIpv4(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// The Internet checksum over the ICMP message.
std::uint16_t internetChecksum(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (count % 2 != 0) {
        sum += static_cast<std::uint32_t>(bytes[count - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// An unprivileged ICMP datagram socket where the system allows one
// (net.ipv4.ping_group_range), else a raw socket. The flag tells which: a raw
// socket sees every ICMP message of the host, with its IP header in front.
struct IcmpSocket {
    int fd = -1;
    bool raw = false;
};

IcmpSocket openIcmpSocket() {
    const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP);
    if (datagram >= 0) {
        return {datagram, false};
    }
    return {::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_ICMP), true};
}

// Echo request layout: type (1), code (1), checksum (2), identifier (2),
// sequence (2), payload. All numbers big-endian.
constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kEchoSize = kIcmpHeader + kEchoPayload;

std::array<std::uint8_t, kEchoSize> echoRequest(std::uint16_t identifier, std::uint16_t sequence) {
    std::array<std::uint8_t, kEchoSize> message{};
    message[0] = ICMP_ECHO;
    message[4] = static_cast<std::uint8_t>(identifier >> 8);
    message[5] = static_cast<std::uint8_t>(identifier);
    message[6] = static_cast<std::uint8_t>(sequence >> 8);
    message[7] = static_cast<std::uint8_t>(sequence);
    for (std::size_t i = kIcmpHeader; i < message.size(); ++i) {
        message[i] = static_cast<std::uint8_t>('a' + i % 26);
    }
    const std::uint16_t sum = internetChecksum(message.data(), message.size());
    message[2] = static_cast<std::uint8_t>(sum >> 8);
    message[3] = static_cast<std::uint8_t>(sum);
    return message;
}

// True when the datagram is the reply to our request: an echo reply with our
// sequence number and a payload. On a raw socket the identifier must be ours
// as well (the kernel matches it for a datagram socket, where it picks it).
bool isOurReply(const std::uint8_t* bytes, std::size_t count, const IcmpSocket& socket, std::uint16_t identifier,
                std::uint16_t sequence) {
    if (socket.raw) {
        if (count < sizeof(ip)) {
            return false;
        }
        const std::size_t headerLength = static_cast<std::size_t>(bytes[0] & 0x0F) * 4;
        if (headerLength < sizeof(ip) || count < headerLength) {
            return false;
        }
        bytes += headerLength;
        count -= headerLength;
    }
    if (count <= kIcmpHeader || bytes[0] != ICMP_ECHOREPLY) {
        return false;
    }
    const auto field = [bytes](std::size_t at) { return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]); };
    return field(6) == sequence && (!socket.raw || field(4) == identifier);
}

std::uint16_t nextSequence() {
    static std::atomic<std::uint16_t> sequence{0};
    return ++sequence;
}

}  // namespace

EchoResult SendIcmpEcho(const std::string& host, std::chrono::milliseconds timeout, Clock& clock) {
    const Deadline deadline = clock.now() + timeout;
    const IcmpSocket icmp = openIcmpSocket();
    const FileDescriptor guard(icmp.fd);
    if (!guard.valid()) {
        return EchoResult::NotPermitted;
    }
    const auto address = resolveIpv4(host, 0);
    if (!address) {
        return EchoResult::NoReply;
    }
    const auto identifier = static_cast<std::uint16_t>(::getpid());
    const std::uint16_t sequence = nextSequence();
    const auto request = echoRequest(identifier, sequence);
    if (::sendto(icmp.fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&*address),
                 sizeof *address) != static_cast<ssize_t>(request.size())) {
        return (errno == EPERM || errno == EACCES) ? EchoResult::NotPermitted : EchoResult::NoReply;
    }
    std::array<std::uint8_t, 1024> reply{};
    while (waitReady(icmp.fd, POLLIN, deadline, clock)) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(icmp.fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return EchoResult::NoReply;
        }
        if (from.sin_addr.s_addr == address->sin_addr.s_addr &&
            isOurReply(reply.data(), static_cast<std::size_t>(received), icmp, identifier, sequence)) {
            return EchoResult::Replied;
        }
    }
    return EchoResult::NoReply;
}

bool ProbeTcpConnect(const std::string& host, int port, std::chrono::milliseconds timeout, Clock& clock) {
    if (port <= 0 || port > 65535) {
        return false;
    }
    const Deadline deadline = clock.now() + timeout;
    const auto address = resolveIpv4(host, port);
    if (!address) {
        return false;
    }
    const FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
        return false;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
        return true;
    }
    if (errno != EINPROGRESS || !waitReady(socket.get(), POLLOUT, deadline, clock)) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace seal
