#include "tests/support/socketio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace seal::test {

bool ReadExactly(int fd, std::string& into, std::size_t count, int guardMs) {
    while (count > 0) {
        pollfd entry{fd, POLLIN, 0};
        // The guard applies to each wait for data, not to the whole read; a time-out or a poll
        // error gives false.
        if (::poll(&entry, 1, guardMs) <= 0) {
            return false;
        }
        char buffer[4096];
        // Never asks for more than is still missing, so bytes beyond count stay in the socket.
        const ssize_t n = ::recv(fd, buffer, std::min(count, sizeof buffer), 0);
        // 0 means the peer closed before count bytes arrived.
        if (n <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

int ConnectLoopback(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    return fd;
}

bool ClosedByPeer(int fd, std::chrono::milliseconds wait) {
    pollfd entry{fd, POLLIN, 0};
    // Nothing readable within the wait means the connection is still open.
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return false;
    char byte;
    // A non-blocking peek leaves any data in place: 0 is an orderly close, an error other than
    // would-block (such as a reset) counts as closed, and a received byte gives false.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

}  // namespace seal::test
