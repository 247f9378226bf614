/*
 * Implements LinkPeer. onFrame guards all state with the mutex and answers a repeated block from
 * the cached answer. Otherwise it passes the block to answerBlock, which appends the block's data
 * to pending_ until requestSize reports a whole request. That request then goes through the
 * channel, and the reply is wrapped in an accepted frame.
 */
#include "tools/esdsim/linkpeer.h"

#include "tools/esdsim/wire.h"

namespace seal::esdsim {
namespace {

// EcrNo is not compared, so a repeat is recognised by command, package number and data alone.
bool sameBlock(const LinkFrame& a, const LinkFrame& b) {
    return a.command == b.command && a.packageNo == b.packageNo && a.data == b.data;
}

}  // namespace

LinkPeer::LinkPeer(Simulator& simulator, std::string serial) : channel_(simulator), serial_(std::move(serial)) {}

int LinkPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::optional<std::vector<std::uint8_t>> LinkPeer::onFrame(const LinkFrame& frame) {
    std::lock_guard lock(mutex_);
    // Only a block that got an answer is replayed; after silence lastAnswer_ is empty, and the
    // repeat is gathered again.
    if (lastAnswer_ && lastBlock_ && sameBlock(*lastBlock_, frame)) {
        return lastAnswer_;
    }
    lastBlock_ = frame;
    lastAnswer_ = answerBlock(frame);
    return lastAnswer_;
}

std::vector<std::uint8_t> LinkPeer::refuseDamaged(const LinkFrame& frame) const {
    const std::vector<std::uint8_t> data{0, 1, 0, 5};
    // Touches only the const serial_, so it takes no lock. The refusal keeps the low 16 bits of
    // the frame's command.
    return buildLinkFrame(serial_, kLinkRefused | (frame.command & 0xFFFFu), frame.packageNo, data);
}

std::vector<std::uint8_t> LinkPeer::accepted(const LinkFrame& frame, const std::string& data) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    return buildLinkFrame(serial_, kLinkAccepted, frame.packageNo, {bytes, data.size()});
}

std::size_t LinkPeer::requestSize() {
    // While the device waits for a document body, its size comes from the channel, and no head is
    // read.
    if (const std::uint32_t body = channel_.expectedBody(); body > 0) {
        return body;
    }
    if (pending_.size() < 6) {
        return 0;
    }
    const RequestHead head = readRequestHead(pending_);
    // A head the device will not trust is handed over as it is, to be refused.
    if (!head.headBytesValid || head.length < 4) {
        return pending_.size();
    }
    // Example: a head giving length 10 makes the request 16 bytes.
    return 6u + head.length;
}

std::optional<std::vector<std::uint8_t>> LinkPeer::answerBlock(const LinkFrame& frame) {
    pending_.append(frame.data.begin(), frame.data.end());
    const std::size_t size = requestSize();
    if (size == 0 || pending_.size() < size) {
        return accepted(frame, {});
    }
    // Bytes beyond the request belong to no request: one transfer carries one.
    const std::string request = pending_.substr(0, size);
    pending_.clear();
    // Counted before the exchange, so a request that gets no reply is still counted.
    ++requests_;
    const Answer answered = channel_.exchange(request);
    if (!answered.reply) {
        return std::nullopt;
    }
    return accepted(frame, *answered.reply);
}

}  // namespace seal::esdsim
