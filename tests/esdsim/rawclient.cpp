/*
 * Writes request frames and reads reply frames over TCP byte for byte. frame lays out the head 02
 * 01 00 00, a two-byte big-endian length that counts the four command bytes plus the data, then
 * the command and the data; parseReply reads that layout back. RawClient sends with MSG_NOSIGNAL,
 * reads a ten-byte reply head first and then the rest its length announces. ReplyFrame holds only
 * the bytes from offset 10 on, so its text and from take frame offsets and subtract 10.
 */
#include "tests/esdsim/rawclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/socketio.h"

namespace seal::esdsim::test {
namespace {

bool readExact(int fd, char* buffer, std::size_t count, std::chrono::milliseconds wait) {
    std::size_t got = 0;
    while (got < count) {
        pollfd p{fd, POLLIN, 0};
        // The wait applies to each poll, not to the whole read, so a peer that keeps trickling
        // bytes can stretch it; a close or a receive error returns false.
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        const ssize_t n = ::recv(fd, buffer + got, count - got, 0);
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string ReplyFrame::text(std::size_t offset, std::size_t count) const {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + i;
        // Offsets below 10 lie in the head, which data does not hold, and read as spaces just like
        // bytes past the end: text(10, 3) on data "AB" gives "AB ".
        const char c = at >= 10 && at - 10 < data.size() ? data[at - 10] : '\0';
        out += (c == '\0' || c == '\x01') ? ' ' : c;
    }
    return out;
}

std::string ReplyFrame::from(std::size_t offset) const {
    // For an offset below 10 the unsigned subtraction wraps past any size, so it gives an empty
    // string, as does an offset at or past the end.
    return offset - 10 < data.size() ? data.substr(offset - 10) : std::string();
}

std::string bigEndian(std::uint64_t value, std::size_t width) {
    std::string out;
    // Most significant byte first, and bits above width * 8 are dropped: bigEndian(26, 4) gives 00
    // 00 00 1A.
    for (std::size_t i = width; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string frame(std::uint32_t command, std::string_view data) {
    // For example, frame(10, "") gives 02 01 00 00, 00 04, 00 00 00 0A.
    return std::string("\x02\x01\x00\x00", 4) + bigEndian(data.size() + 4, 2) + bigEndian(command, 4) +
           std::string(data);
}

std::optional<ReplyFrame> parseReply(std::string_view bytes) {
    if (bytes.size() < 10) return std::nullopt;
    const std::size_t length = static_cast<unsigned char>(bytes[4]) * 256u + static_cast<unsigned char>(bytes[5]);
    // The length counts every byte after the six-byte prefix, so too few or extra trailing bytes
    // both reject the frame.
    if (length < 4 || bytes.size() != 6 + length) return std::nullopt;
    ReplyFrame reply;
    for (int i = 6; i < 10; ++i) reply.commandField = reply.commandField << 8 | static_cast<unsigned char>(bytes[i]);
    // Byte 9 is also the lowest byte of commandField, so code always equals the field's low eight
    // bits.
    reply.code = static_cast<std::uint8_t>(bytes[9]);
    reply.data = std::string(bytes.substr(10));
    return reply;
}

RawClient::RawClient(std::uint16_t port) : fd_(seal::test::ConnectLoopback(port)) {}

RawClient::~RawClient() {
    ::close(fd_);
}

void RawClient::sendBytes(std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        sent += static_cast<std::size_t>(n);
    }
}

void RawClient::sendFrame(std::uint32_t command, std::string_view data) {
    sendBytes(frame(command, data));
}

std::optional<ReplyFrame> RawClient::readReply(std::chrono::milliseconds wait) {
    std::string bytes(10, '\0');
    if (!readExact(fd_, bytes.data(), bytes.size(), wait)) return std::nullopt;
    // Reading the head first tells how many bytes remain; a length of exactly 4 means no data
    // follows, and below 4 there is no valid frame.
    const std::size_t length = static_cast<unsigned char>(bytes[4]) * 256u + static_cast<unsigned char>(bytes[5]);
    if (length < 4) return std::nullopt;
    bytes.resize(6 + length);
    if (length > 4 && !readExact(fd_, bytes.data() + 10, length - 4, wait)) return std::nullopt;
    return parseReply(bytes);
}

ReplyFrame RawClient::exchange(std::uint32_t command, std::string_view data) {
    sendFrame(command, data);
    auto reply = readReply();
    if (!reply) {
        ADD_FAILURE() << "no reply to command " << command;
        // Returns an empty frame with code 0 after the failure is recorded, so the test goes on
        // and its later checks still run.
        return {};
    }
    return *reply;
}

bool RawClient::closedByPeer(std::chrono::milliseconds wait) {
    return seal::test::ClosedByPeer(fd_, wait);
}

}  // namespace seal::esdsim::test
