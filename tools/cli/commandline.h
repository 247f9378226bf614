#pragma once

// What the simulator programs share on their command line: reading the
// arguments, "ADDRESS:PORT" texts, and serving until SIGINT or SIGTERM.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seal::cli {

// The whole text as a decimal integer; nothing for anything else.
std::optional<long> ParseInteger(std::string_view text);

struct Endpoint {
    std::string address;
    std::uint16_t port = 0;
};
// "ADDRESS:PORT" with a port from 0 to 65535.
std::optional<Endpoint> ParseEndpoint(const std::string& text);

// Walks argv: for (ArgumentReader args(argc, argv); args.next();) { args.arg() ... }
class ArgumentReader {
public:
    ArgumentReader(int argc, char** argv) : argc_(argc), argv_(argv) {}
    bool next() { return ++index_ < argc_; }
    std::string_view arg() const { return argv_[index_]; }
    // The argument after the current one, consumed; nothing at the end.
    std::optional<std::string> value();
    // The next argument as an integer; false when missing or not one.
    bool number(long& out);

private:
    int argc_;
    char** argv_;
    int index_ = 0;
};

// Blocks SIGINT and SIGTERM for this thread and every thread it starts
// afterwards, so that wait() alone takes them. Construct before the servers.
class TerminationSignals {
public:
    TerminationSignals();
    // Waits for one of them; the signal's number.
    int wait();
    // As wait, for at most the duration; nothing when none came.
    std::optional<int> waitFor(std::chrono::milliseconds duration);

private:
    sigset_t signals_{};
};

}  // namespace seal::cli
