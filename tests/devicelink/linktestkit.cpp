/*
 * Wraps a pseudo-terminal for the link tests: the constructor opens and unlocks a master and
 * records the slave's path for the link to open, and later calls read through the master. drain
 * collects whatever bytes are pending, and slaveRate reports the speed set on the slave end.
 */
#include "tests/devicelink/linktestkit.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace seal::test {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal name");
    }
    slavePath_ = name;
    // A non-blocking master makes drain's read loop end as soon as nothing is pending, instead of
    // waiting for more bytes.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (master_ >= 0) {
        close(master_);
    }
}

std::string PtyPair::drain() const {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = read(master_, chunk, sizeof chunk)) > 0) {
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

int PtyPair::slaveRate() const {
    // On Linux the master reads the slave's settings.
    termios tio{};
    if (tcgetattr(master_, &tio) != 0) {
        return 0;
    }
    // Any speed other than these five, including unset ones, is reported as 0, the same as a
    // failed tcgetattr.
    switch (cfgetospeed(&tio)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

}  // namespace seal::test
