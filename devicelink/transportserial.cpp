/*
 * Opens a serial device in non-blocking mode and configures it through termios for raw 8N1
 * transfer at one of the table's rates. Write and ReadAvailable then move bytes. Failures become
 * std::runtime_error carrying the text of errno. The descriptor is the only state, owned from
 * construction to destruction.
 */
#include "devicelink/transportserial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace seal {
namespace {

struct RateSpeed {
    int rate;
    speed_t speed;
};
// Maps a numeric rate to its termios constant. An unlisted rate such as 14400 fails speedOf, and
// the constructor throws before opening anything.
constexpr RateSpeed kSpeeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool speedOf(int rate, speed_t& speed) {
    for (const auto& entry : kSpeeds) {
        if (entry.rate == rate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

// Reads errno, so it must run while errno still holds the failed call's code; the constructor
// saves errno around close for that reason.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

bool SerialPort::IsSupportedRate(int baudRate) {
    speed_t speed;
    return speedOf(baudRate, speed);
}

SerialPort::SerialPort(const std::string& name, int baudRate) {
    speed_t speed;
    if (!speedOf(baudRate, speed)) {
        throw std::runtime_error("unsupported baud rate " + std::to_string(baudRate));
    }
    fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        fail("cannot open " + name);
    }
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        fail("not a serial port: " + name);
    }
    // cfmakeraw turns off echo, line editing and byte translation. The flag changes after it set 8
    // data bits, no parity, one stop bit and no hardware flow control.
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Our output is never held back by the device's XOFF, but we may hold the
    // device back when our input backs up.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXANY);
    tio.c_iflag |= IXOFF;
    // With VMIN and VTIME both 0, read returns at once with whatever is there, in keeping with
    // O_NONBLOCK.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
        const int saved = errno;
        ::close(fd_);
        errno = saved;
        fail("cannot configure " + name);
    }
    // DTR off, RTS on. Ports without modem lines (pseudo-terminals, some
    // adapters) refuse these, which does no harm.
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    ioctl(fd_, TIOCMBIC, &dtr);
    ioctl(fd_, TIOCMBIS, &rts);
    // Flushing both directions drops bytes that were queued before the new settings took effect.
    tcflush(fd_, TCIOFLUSH);
}

SerialPort::~SerialPort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void SerialPort::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // When the output queue is full, tcdrain waits until the queued bytes have gone out,
            // then the write is retried.
            tcdrain(fd_);
            continue;
        }
        fail("write failed");
    }
}

std::vector<std::uint8_t> SerialPort::ReadAvailable() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1024];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A pseudo-terminal whose other end is closed reads EIO: nothing more comes.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EIO) {
            return bytes;
        }
        fail("read failed");
    }
}

void SerialPort::DiscardInput() {
    tcflush(fd_, TCIFLUSH);
}

}  // namespace seal
