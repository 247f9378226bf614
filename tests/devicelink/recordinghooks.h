#pragma once

// What the library would show a person, recorded instead: the texts of the
// ESD message box and the questions asked, answered as the test says.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/uihooks.h"

namespace seal::test {

class RecordingHooks final : public UiHooks {
public:
    explicit RecordingHooks(bool answer = true) : answer_(answer) {}
    void inform(std::string_view text, std::string_view, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        informed.emplace_back(text);
    }
    bool askYesNo(std::string_view question, std::string_view) override {
        std::lock_guard lock(mutex_);
        asked.emplace_back(question);
        return answer_;
    }
    std::vector<std::string> informed;
    std::vector<std::string> asked;

private:
    std::mutex mutex_;
    bool answer_;
};

}  // namespace seal::test
