/*
 * Wraps a non-blocking IPv4 datagram socket. SendTo resolves the destination on every call, trying
 * a literal address before a name lookup, and sends the bytes as one datagram. TryReceive takes at
 * most one waiting datagram without blocking. Errors other than interruption, and ECONNREFUSED on
 * receive, become std::runtime_error.
 */
#include "devicelink/transportudp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace seal {
namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_in resolve(const std::string& host, int port) {
    if (host.empty()) {
        throw std::runtime_error("no host given");
    }
    if (port <= 0 || port > 65535) {
        throw std::runtime_error("port out of range: " + std::to_string(port));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) {
        return address;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
    }
    // Only the address is taken from the lookup; the port set from the argument stays.
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(static_cast<const void*>(found->ai_addr))->sin_addr;
    freeaddrinfo(found);
    return address;
}

}  // namespace

UdpSocket::UdpSocket() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        fail("cannot create a datagram socket");
    }
}

UdpSocket::~UdpSocket() {
    ::close(fd_);
}

void UdpSocket::SendTo(const std::string& host, int port, std::span<const std::uint8_t> bytes) {
    const sockaddr_in address = resolve(host, port);
    for (;;) {
        const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), 0,
                                   reinterpret_cast<const sockaddr*>(static_cast<const void*>(&address)),
                                   sizeof address);
        // A datagram is sent whole or not at all, so no partial-count loop is needed.
        if (n >= 0) {
            return;
        }
        if (errno != EINTR) {
            fail("send failed");
        }
    }
}

std::optional<std::vector<std::uint8_t>> UdpSocket::TryReceive(std::size_t maxBytes) {
    std::vector<std::uint8_t> bytes(maxBytes);
    for (;;) {
        // A datagram longer than maxBytes is cut: with maxBytes 512, a 600-byte datagram yields
        // 512 bytes and the other 88 are lost.
        const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
        // An empty datagram returns an empty vector, which differs from nullopt, meaning none
        // waited.
        if (n >= 0) {
            bytes.resize(static_cast<std::size_t>(n));
            return bytes;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        // An earlier datagram's "port unreachable" is no answer, not an error.
        if (errno == ECONNREFUSED) {
            continue;
        }
        fail("receive failed");
    }
}

}  // namespace seal
