#pragma once

// A bare TCP peer for the simulator's tests: it writes request frames byte by
// byte as the wire layout says and reads whole reply frames, with no knowledge
// of any command, so the tests see exactly what the simulator puts on the wire.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seal::esdsim::test {

struct ReplyFrame {
    std::uint8_t code = 0;      // byte 9
    std::uint32_t commandField = 0;  // bytes 6..9
    std::string data;           // bytes 10 ..

    // "reply text at O, N" as the library reads it: N bytes from frame offset O,
    // zero bytes beyond the data and bytes 0x00/0x01 read as spaces.
    std::string text(std::size_t offset, std::size_t count) const;
    // The data from frame offset O to the end, as it is.
    std::string from(std::size_t offset) const;
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void sendBytes(std::string_view bytes);
    void sendFrame(std::uint32_t command, std::string_view data = {});
    // One whole reply frame; nothing when the peer closed or stayed quiet.
    std::optional<ReplyFrame> readReply(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // sendFrame + readReply; a missing reply fails the running test.
    ReplyFrame exchange(std::uint32_t command, std::string_view data = {});
    // True when the peer closed the connection (end of stream) within the wait.
    bool closedByPeer(std::chrono::milliseconds wait = std::chrono::seconds(10));

private:
    int fd_ = -1;
};

std::string frame(std::uint32_t command, std::string_view data);
// A whole reply frame's bytes read back; nothing when they are not one.
std::optional<ReplyFrame> parseReply(std::string_view bytes);
std::string bigEndian(std::uint64_t value, std::size_t width);

}  // namespace seal::esdsim::test
