#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace seal::test {
namespace {

// A socket bound to 127.0.0.1 at a port the system picks; its port through port.
int boundLoopbackSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot bind 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int ClosedPort() {
    int port = 0;
    // Bound but never listening, then released: nothing answers there.
    ::close(boundLoopbackSocket(port));
    return port;
}

LoopbackListener::LoopbackListener() {
    fd_ = boundLoopbackSocket(port_);
    if (::listen(fd_, 4) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

}  // namespace seal::test
