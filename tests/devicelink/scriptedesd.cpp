#include "tests/devicelink/scriptedesd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/socketio.h"

namespace seal::test {
namespace {

// Real-time guard so a broken test fails instead of hanging.
constexpr int kGuardMs = 20000;

// Reads the six-byte head, then as many bytes as the big-endian L in bytes 4 and 5 gives; a
// request carrying an 11-byte serial has L = 15, so 21 bytes are read in all. Returns false when
// either read comes up short.
bool readFrame(int fd, std::string& into) {
    if (!ReadExactly(fd, into, 6)) {
        return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<std::uint8_t>(into[4]) * 256 + static_cast<std::uint8_t>(into[5]));
    return ReadExactly(fd, into, length);
}

// Emits the low width bytes of value, most significant first: 14 with width 2 gives 00 0E; higher
// bits are dropped.
std::string bigEndian(std::uint32_t value, int width) {
    std::string bytes;
    for (int i = width - 1; i >= 0; --i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

}  // namespace

// L counts the four command bytes plus the data, so a status request with an 11-byte serial sends
// L = 15 as 00 0F.
std::string requestFrame(std::uint32_t command, const std::string& data) {
    return std::string("\x02\x01\x00\x00", 4) + bigEndian(static_cast<std::uint32_t>(data.size() + 4), 2) +
           bigEndian(command, 4) + data;
}

// The code is the last of the four bytes after L, at offset 9; byte6 puts a chosen byte at offset
// 6, which tests use to build a frame the client must not take as the plain code.
std::string ScriptedEsd::frame(std::uint8_t code, const std::string& data, std::uint8_t byte6) {
    return std::string("\x02\x01\x00\x00", 4) + bigEndian(static_cast<std::uint32_t>(data.size() + 4), 2) +
           static_cast<char>(byte6) + std::string(2, '\0') + static_cast<char>(code) + data;
}

ScriptedEsd::Step ScriptedEsd::reply(std::uint8_t code, const std::string& data) {
    return rawReply(frame(code, data));
}

ScriptedEsd::Step ScriptedEsd::rawReply(std::string bytes) {
    Step step;
    step.reply = std::move(bytes);
    return step;
}

ScriptedEsd::Step ScriptedEsd::silent() {
    Step step;
    step.action = Step::Action::Silent;
    return step;
}

ScriptedEsd::Step ScriptedEsd::hangUp() {
    Step step;
    step.action = Step::Action::HangUp;
    return step;
}

ScriptedEsd::Step ScriptedEsd::afterBody(std::size_t size, Step step) {
    step.rawBody = size;
    return step;
}

ScriptedEsd::Step ScriptedEsd::thenHangUp(Step step) {
    step.hangUpAfter = true;
    return step;
}

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back into
// port_; any failed step throws. The thread starts last, after listener_ and port_ are set.
ScriptedEsd::ScriptedEsd(ManualClock& clock, std::vector<Step> steps) : clock_(clock), steps_(std::move(steps)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// Shutdown comes before the join and close only after it, so serve never polls or accepts on a
// closed descriptor.
ScriptedEsd::~ScriptedEsd() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listener_);
}

// Blocks until serve has ended (client closed, hang-up step, failed send, or no client within the
// guard), so received_ is final when read; later calls find nothing to join.
const std::vector<std::string>& ScriptedEsd::received() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return received_;
}

void ScriptedEsd::serve() {
    // Only one connection is ever accepted; with none within kGuardMs, serve ends with nothing
    // recorded.
    pollfd entry{listener_, POLLIN, 0};
    if (::poll(&entry, 1, kGuardMs) <= 0) {
        return;
    }
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) {
        return;
    }
    for (std::size_t i = 0;; ++i) {
        std::string request;
        // Steps past the script have no rawBody, so they read a frame.
        const bool raw = i < steps_.size() && steps_[i].rawBody > 0;
        if (!(raw ? ReadExactly(fd, request, steps_[i].rawBody) : readFrame(fd, request))) {
            break;  // the client closed
        }
        // Recorded before the step is acted on, so a HangUp step's request still counts.
        received_.push_back(request);
        if (i >= steps_.size() || steps_[i].action == Step::Action::Silent) {
            clock_.advance(std::chrono::hours(1));
            continue;
        }
        if (steps_[i].action == Step::Action::HangUp) {
            break;
        }
        // A send shorter than the reply, or a step marked hangUpAfter, ends the connection.
        const auto& bytes = steps_[i].reply;
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()) ||
            steps_[i].hangUpAfter) {
            break;
        }
    }
    ::close(fd);
}

}  // namespace seal::test
