#include "devicelink/tcpclient.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace seal {

TTcpClientClass::TTcpClientClass(std::string host, int port, Clock& clock, std::shared_ptr<UiHooks> hooks)
    : TEsdCommandSet("TTcpClientClass", clock, std::move(hooks)), host_(std::move(host)), port_(port), socket_(clock) {}

void TTcpClientClass::SetConnected(bool value) {
    if (value) {
        socket_.connect(host_, port_, kConnectTimeout);
    } else {
        socket_.close();
    }
}

std::chrono::milliseconds TTcpClientClass::ReplyTimeout(std::size_t requestLength) {
    const std::chrono::milliseconds perKiB = kReplyTimeoutPerKiB * static_cast<long>(requestLength / 1024);
    return std::max(kMinReplyTimeout, perKiB);
}

// Reading a reply: the first 6 bytes give L; the rest of the frame is L bytes,
// of which at most 1018 fit the buffer behind them. Bytes of a longer frame
// are read and dropped so the next reply on this connection starts clean.
bool TTcpClientClass::Exchange(std::span<const std::uint8_t> request, ReplyBuffer& reply, bool wantReply) {
    reply.fill(0);
    if (!socket_.isOpen()) {
        return false;
    }
    // The protocol is strictly one reply per request: anything already waiting
    // is the late answer to an exchange that was given up.
    socket_.discardPending();
    // The deadline starts before the request leaves, so the wait can never
    // outlast the time-out however the send and the reply interleave.
    const auto deadline = socket_.deadlineAfter(ReplyTimeout(request.size()));
    if (!socket_.sendAll(request, deadline)) {
        return false;
    }
    if (!wantReply) {
        return true;
    }
    constexpr std::size_t kLengthEnd = 6;
    if (socket_.receive(reply.data(), kLengthEnd, deadline) != static_cast<long>(kLengthEnd)) {
        return false;
    }
    const auto rest = static_cast<std::size_t>(ReplyLength(reply));
    const std::size_t kept = std::min(rest, reply.size() - kLengthEnd);
    const long received = socket_.receive(reply.data() + kLengthEnd, kept, deadline);
    // Without the reply code (byte 9) there is no answer to act on.
    if (received < static_cast<long>(kFrameHeadSize - kLengthEnd)) {
        reply.fill(0);
        return false;
    }
    if (rest > kept && static_cast<std::size_t>(received) == kept) {
        std::vector<std::uint8_t> excess(rest - kept);
        socket_.receive(excess.data(), excess.size(), deadline);
    }
    return true;
}

}  // namespace seal
