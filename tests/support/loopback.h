#pragma once

// Ports on 127.0.0.1 for tests of connecting code.

namespace seal::test {

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// A socket listening on 127.0.0.1 at an ephemeral port that never accepts:
// the kernel completes connections to it all the same.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace seal::test
