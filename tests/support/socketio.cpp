#include "tests/support/socketio.h"

#include <algorithm>
#include <poll.h>
#include <sys/socket.h>

namespace seal::test {

bool ReadExactly(int fd, std::string& into, std::size_t count, int guardMs) {
    while (count > 0) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, guardMs) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, std::min(count, sizeof buffer), 0);
        if (n <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace seal::test
