#include "platform/messages.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace seal {
namespace {

void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

std::uint32_t getU32(const std::array<unsigned char, 8>& head, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(head[offset + i]) << (8 * i);
    }
    return value;
}

// Reads exactly size bytes unless the pipe ends or fails.
bool readExactly(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the
// host program. The signal is held back for this thread during the write and
// a pending one we caused is taken off again, so the host's own handling of
// SIGPIPE stays untouched.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        alreadyPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &previous_);
    }
    ~SigpipeGuard() {
        if (!alreadyPending_) {
            const timespec zero{};
            while (sigtimedwait(&pipeSet_, nullptr, &zero) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipeSet_{};
    sigset_t previous_{};
    bool alreadyPending_ = false;
};

}  // namespace

std::string PipeMessageSink::encode(MessageId msg, std::string_view text) {
    std::string bytes;
    bytes.reserve(8 + text.size());
    putU32(bytes, msg);
    putU32(bytes, static_cast<std::uint32_t>(text.size()));
    bytes.append(text);
    return bytes;
}

void PipeMessageSink::post(MessageId msg, std::string_view text) {
    const std::string bytes = encode(msg, text);
    // Messages up to PIPE_BUF go in one atomic write even across processes; the
    // lock keeps longer ones from interleaving with our own other threads.
    std::lock_guard lock(mutex_);
    const SigpipeGuard guard;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;  // the reader is gone; a log line is not worth failing the caller
        }
        done += static_cast<std::size_t>(wrote);
    }
}

std::optional<PipeMessage> readPipeMessage(int fd, std::uint32_t maxLength) {
    std::array<unsigned char, 8> head{};
    if (!readExactly(fd, head.data(), head.size())) {
        return std::nullopt;
    }
    PipeMessage message;
    message.msg = getU32(head, 0);
    const std::uint32_t length = getU32(head, 4);
    if (length > maxLength) {
        return std::nullopt;
    }
    message.text.resize(length);
    if (length > 0 && !readExactly(fd, message.text.data(), length)) {
        return std::nullopt;
    }
    return message;
}

}  // namespace seal
