#pragma once

// Numbered text messages between threads and processes, in place of window
// messages. A sender posts (number, text); a receiver gets them whole and, for
// any one sending thread, in the order that thread posted them.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/handlerqueue.h"

namespace seal {

using MessageId = std::uint32_t;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Thread-safe. Never throws; a message that cannot be delivered is dropped.
    virtual void post(MessageId msg, std::string_view text) = 0;
};

struct PipeMessage {
    MessageId msg = 0;
    std::string text;
};

// In-process receiver: posts are queued and handed to one handler on one
// consumer thread, in the order they were posted.
class MessageQueue final : public MessageSink {
public:
    using Handler = std::function<void(MessageId, const std::string&)>;

    explicit MessageQueue(Handler handler)
        : queue_([handler = std::move(handler)](PipeMessage& message) { handler(message.msg, message.text); }) {}

    void post(MessageId msg, std::string_view text) override { queue_.post({msg, std::string(text)}); }
    // Blocks until every message posted before the call has been handled.
    void drain() { queue_.drain(); }

private:
    HandlerQueue<PipeMessage> queue_;
};

// Writes each message to a file descriptor (the write end of a pipe) as
// u32 msg, u32 length (both little-endian), then the text bytes. One message is
// one write under a lock, so posts from several threads never interleave.
// The descriptor stays the caller's; it is not closed here.
class PipeMessageSink final : public MessageSink {
public:
    explicit PipeMessageSink(int fd) : fd_(fd) {}
    void post(MessageId msg, std::string_view text) override;

    // The bytes of one message on the pipe.
    static std::string encode(MessageId msg, std::string_view text);

private:
    int fd_;
    std::mutex mutex_;
};

// Reads one message from the read end of such a pipe; nothing at end of file
// or on a broken message. Texts longer than maxLength are refused as broken.
std::optional<PipeMessage> readPipeMessage(int fd, std::uint32_t maxLength = 16u << 20);

}  // namespace seal
