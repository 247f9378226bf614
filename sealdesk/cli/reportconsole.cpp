/*
 * Sends a report run's progress and log lines to standard error. TerminalProgress redraws a
 * counter with carriage returns and erases it when it goes. LogToStandardError swaps the message
 * target for its lifetime and puts the previous one back.
 */
#include "sealdesk/cli/reportconsole.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "common/pubfunc.h"

namespace seal::station::cli {
namespace {

class StandardErrorSink final : public MessageSink {
public:
    void post(MessageId msg, std::string_view text) override {
        if (msg == kMsgLogLine) {
            std::cerr << text << "\n";
        }
    }
};

}  // namespace

TerminalProgress::TerminalProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() {
    if (shown_) {
        std::cerr << "\r\033[K" << std::flush;
    }
}

ReportProgress TerminalProgress::Callback() {
    if (!terminal_) {
        return {};
    }
    // The lambda captures this, so the TerminalProgress must outlive every call of the callback.
    return [this](std::size_t done, std::size_t total) {
        shown_ = true;
        std::cerr << "\rreading Z folders " << done << " of " << total << std::flush;
    };
}

LogToStandardError::LogToStandardError() : previous_(MessageTarget()) {
    SetMessageTarget(std::make_shared<StandardErrorSink>());
}

LogToStandardError::~LogToStandardError() { SetMessageTarget(previous_); }

}  // namespace seal::station::cli
