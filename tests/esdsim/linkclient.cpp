/*
 * Gives the tests two bare link stations, one sending UDP datagrams to the loopback address and
 * one writing to a pseudo-terminal put in raw mode, plus conversions between byte vectors and
 * strings. Both send frames built by buildLinkFrame and pass what comes back through answerIn. The
 * UDP station treats one datagram as one answer. The serial station gathers bytes until
 * scanLinkFrame stops asking for more, so it can rebuild a frame that arrives across several
 * reads.
 */
#include "tests/esdsim/linkclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace seal::esdsim::test {
namespace {

// An answering frame: a valid one, or one whose data is damaged (its head still tells what it is).
std::optional<LinkFrame> answerIn(const Bytes& bytes) {
    const LinkScanResult scan = scanLinkFrame(bytes);
    // A BadCrc scan still yields its frame, so a test can read the command and package number of
    // an answer whose data failed its check; every other result gives nothing, including one that
    // needs more bytes.
    if (scan.result != LinkScan::Frame && scan.result != LinkScan::BadCrc) return std::nullopt;
    return scan.frame;
}

}  // namespace

Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string textOf(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

LinkUdpClient::LinkUdpClient(std::uint16_t port, std::string serial)
    : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), serial_(std::move(serial)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(port);
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
}

LinkUdpClient::~LinkUdpClient() {
    ::close(fd_);
}

void LinkUdpClient::send(const Bytes& datagram) {
    ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
}

std::optional<LinkFrame> LinkUdpClient::receive(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    // The buffer fits the largest frame the link allows, one head plus kLinkMaxData; recv on a
    // datagram socket discards whatever a longer datagram holds beyond this size.
    Bytes datagram(kLinkHeadSize + kLinkMaxData);
    const ssize_t n = ::recv(fd_, datagram.data(), datagram.size(), 0);
    if (n <= 0) return std::nullopt;
    datagram.resize(static_cast<std::size_t>(n));
    return answerIn(datagram);
}

std::optional<LinkFrame> LinkUdpClient::block(std::uint16_t packet, std::string_view data,
                                              std::chrono::milliseconds wait) {
    // The packet number is ORed into kLinkItem's low bits, and the package byte keeps its low
    // eight bits: packet 5 gives item 0x90010005 and package 5.
    send(buildLinkFrame(serial_, kLinkItem | packet, static_cast<std::uint8_t>(packet), bytesOf(data)));
    return receive(wait);
}

LinkSerialClient::LinkSerialClient(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios tio{};
    // A failed open leaves fd_ negative, which isOpen reports; the line is only made raw when its
    // attributes can be read.
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
        // Raw mode turns off echo, line editing and character translation, so frame bytes cross
        // the line unchanged.
        cfmakeraw(&tio);
        tcsetattr(fd_, TCSANOW, &tio);
    }
}

LinkSerialClient::~LinkSerialClient() {
    if (fd_ >= 0) ::close(fd_);
}

void LinkSerialClient::write(const Bytes& bytes) {
    [[maybe_unused]] const auto n = ::write(fd_, bytes.data(), bytes.size());
}

std::optional<LinkFrame> LinkSerialClient::read(std::chrono::milliseconds wait) {
    Bytes pending;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        const LinkScanResult scan = scanLinkFrame(pending);
        // Pending bytes are scanned before each read, and any result other than NeedMore ends the
        // loop, including one that answerIn then turns into nothing.
        if (scan.result != LinkScan::NeedMore) return answerIn(pending);
        pollfd p{fd_, POLLIN, 0};
        // Polling in 50 ms slices means the deadline is checked again even while the line stays
        // quiet.
        if (::poll(&p, 1, 50) <= 0) continue;
        std::uint8_t chunk[4096];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) pending.insert(pending.end(), chunk, chunk + n);
    }
    return std::nullopt;
}

}  // namespace seal::esdsim::test
