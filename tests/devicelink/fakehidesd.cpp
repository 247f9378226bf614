#include "tests/devicelink/fakehidesd.h"

#include <array>

#include "tools/esdsim/wire.h"

namespace seal::test {

FakeHidEsd::FakeHidEsd(FakeHidBackend& backend, const std::string& key, esdsim::Device& device, std::string serial)
    : device_(device), hid_(backend.add({.serial = key})) {
    hid_->setResponder(LinkResponder(std::move(serial), [this](const LinkFrameView& block) { return onBlock(block); }));
}

int FakeHidEsd::transfers() const {
    std::lock_guard guard(mutex_);
    return transfers_;
}

std::optional<LinkAnswer> FakeHidEsd::onBlock(const LinkFrameView& block) {
    std::lock_guard guard(mutex_);
    pending_.append(block.data.begin(), block.data.end());
    const std::size_t body = session_.expectedBody();
    esdsim::Reply reply;
    if (body > 0) {
        if (pending_.size() < body) {
            return LinkAnswer{};
        }
        reply = device_.handleBody(pending_.substr(0, body), session_);
    } else {
        if (pending_.size() < 6) {
            return LinkAnswer{};
        }
        std::array<std::uint8_t, 6> head{};
        std::copy_n(pending_.begin(), 6, head.begin());
        const esdsim::RequestHead parsed = esdsim::readRequestHead(head);
        if (!parsed.headBytesValid || parsed.length < 4) {
            pending_.clear();
            reply = esdsim::errorReply(esdsim::ErrorNumber::BadFrame, "bad frame head");
        } else if (pending_.size() < 6u + parsed.length) {
            return LinkAnswer{};
        } else {
            const std::string frame = pending_.substr(6, parsed.length);
            reply = device_.handle(esdsim::readBigEndian(frame, 0, 4), std::string_view(frame).substr(4), session_);
        }
    }
    pending_.clear();
    ++transfers_;
    const std::string bytes = esdsim::buildReplyFrame(reply);
    device_.replySent(session_);
    return LinkAnswer{0x800E0000u, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

}  // namespace seal::test
