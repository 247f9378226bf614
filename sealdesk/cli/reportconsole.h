#pragma once

// What a report subcommand shows while it runs: its progress through the
// record folders on a terminal, and the log lines of the report code
// ("AppendERptList error:", "sFinVal:") on standard error.

#include <cstddef>
#include <memory>

#include "common/reportfolders.h"
#include "platform/messages.h"

namespace seal::station::cli {

// "reading Z folders N of M" rewritten in place on standard error, only when
// it is a terminal; the line is cleared when the object goes.
class TerminalProgress {
public:
    TerminalProgress();
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // Nothing to call when standard error is no terminal.
    ReportProgress Callback();

private:
    bool terminal_;
    bool shown_ = false;
};

// While it lives, the shared core's log lines go to standard error (the
// station's log page is not there for a subcommand).
class LogToStandardError {
public:
    LogToStandardError();
    ~LogToStandardError();
    LogToStandardError(const LogToStandardError&) = delete;
    LogToStandardError& operator=(const LogToStandardError&) = delete;

private:
    std::shared_ptr<MessageSink> previous_;
};

}  // namespace seal::station::cli
