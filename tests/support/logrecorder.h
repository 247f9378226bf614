#pragma once

// A message target that keeps the log lines posted to it, for tests that
// check what was logged (set with SetMessageTarget).

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/pubfunc.h"

namespace seal::test {

class LogRecorder final : public MessageSink {
public:
    void post(MessageId msg, std::string_view text) override {
        const std::lock_guard lock(mutex_);
        if (msg == kMsgLogLine) {
            lines_.emplace_back(text);
        }
    }
    std::vector<std::string> lines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace seal::test
