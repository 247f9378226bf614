/*
 * Finds the server's accepted TCP connections by walking this process's descriptors in
 * /proc/self/fd and keeping the sockets whose local port matches and that have a peer. Shutting
 * one down checks the descriptor again first, because the number may have been closed and reused
 * since the list was taken.
 */
#include "tools/gsissim/connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <string>

namespace seal::gsissim {
namespace {

// Any family other than IPv4 or IPv6 gives -1, which never matches a port.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    return -1;
}

// The remote port of a connected socket whose local port is `localPort`; -1 otherwise.
int remotePortOf(int fd, int localPort) {
    // Descriptors that are no sockets fail getsockname, and the listening socket has no peer, so
    // only accepted connections pass.
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || portOf(local) != localPort ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
        return -1;
    }
    return portOf(peer);
}

}  // namespace

std::vector<ServerConnection> ServerConnections(int localPort) {
    std::vector<ServerConnection> connections;
    std::error_code error;
    // With the error_code form a directory that cannot be read yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), fd);
        // Only names made wholly of digits are descriptor numbers.
        if (parsed != std::errc() || end != name.data() + name.size()) continue;
        // Both -1 and port 0 are left out.
        if (const int remote = remotePortOf(fd, localPort); remote > 0) {
            connections.push_back({fd, remote});
        }
    }
    return connections;
}

bool ShutDownConnection(const ServerConnection& connection, int localPort) {
    // Refuses when the descriptor no longer shows the same local and remote ports.
    if (remotePortOf(connection.fd, localPort) != connection.remotePort) return false;
    // Ends both directions without closing the descriptor, which the HTTP library still owns and
    // closes.
    return ::shutdown(connection.fd, SHUT_RDWR) == 0;
}

}  // namespace seal::gsissim
