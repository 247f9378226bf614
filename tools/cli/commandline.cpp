/*
 * Parses the simulator programs' command lines and waits for termination signals. ParseEndpoint
 * builds on ParseInteger, and ArgumentReader::number builds on value, which consumes the following
 * argument. A TerminationSignals must be constructed before any thread starts, so that the blocked
 * mask is inherited and wait or waitFor alone receive SIGINT and SIGTERM.
 */
#include "tools/cli/commandline.h"

#include <charconv>
#include <pthread.h>

namespace seal::cli {

std::optional<long> ParseInteger(std::string_view text) {
    long value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars rejects a leading '+', so it is skipped here: "+7" gives 7, "-7" gives -7, "+-7"
    // and "" give nothing, "12x" fails on end != last, and a value beyond long fails with
    // result_out_of_range.
    if (!text.empty() && text.front() == '+') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

std::optional<Endpoint> ParseEndpoint(const std::string& text) {
    // rfind takes the last colon, so "::1:80" gives address "::1" and port 80; an empty address
    // before the colon is accepted.
    const std::size_t colon = text.rfind(':');
    const auto port = colon == std::string::npos ? std::nullopt : ParseInteger(std::string_view(text).substr(colon + 1));
    if (!port || *port < 0 || *port > 65535) {
        return std::nullopt;
    }
    return Endpoint{text.substr(0, colon), static_cast<std::uint16_t>(*port)};
}

std::optional<std::string> ArgumentReader::value() {
    // index_ advances only when another argument exists, so an option at the end leaves the reader
    // on the last argument and next() then ends the loop.
    if (index_ + 1 >= argc_) {
        return std::nullopt;
    }
    return std::string(argv_[++index_]);
}

bool ArgumentReader::number(long& out) {
    const auto text = value();
    const auto parsed = text ? ParseInteger(*text) : std::nullopt;
    if (!parsed) {
        return false;
    }
    out = *parsed;
    return true;
}

TerminationSignals::TerminationSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

int TerminationSignals::wait() {
    int received = 0;
    sigwait(&signals_, &received);
    return received;
}

std::optional<int> TerminationSignals::waitFor(std::chrono::milliseconds duration) {
    // The duration is split into whole seconds and the nanosecond rest, e.g. 1500 ms gives {1,
    // 500000000}. sigtimedwait returns -1 on timeout or interruption, which becomes nothing.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(duration - seconds).count())};
    const int received = sigtimedwait(&signals_, nullptr, &timeout);
    if (received < 0) {
        return std::nullopt;
    }
    return received;
}

}  // namespace seal::cli
