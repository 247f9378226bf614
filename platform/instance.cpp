/*
 * Keeps one process per home with an abstract Unix stream socket. claim binds and listens on an
 * address derived from the home; failing to bind means another process holds it. The claim's
 * thread runs serve, which polls the listener in short slices so a stop is seen, reads one request
 * line per connection, writes back reply_ plus the handler's text and closes. askInstance connects
 * to the same address, sends a line and reads until the holder closes; sendInstanceRequest keeps
 * only the reply line.
 */
#include "platform/instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace seal {
namespace {

// A request longer than this without a newline is dropped unanswered.
constexpr std::size_t kMaxRequest = 256;
constexpr std::size_t kMaxAnswer = 1024 * 1024;
constexpr int kPollSliceMs = 200;

// An abstract socket address (leading NUL): no file to go stale, no path
// length limit; the name is a fixed-length digest of the home's real path.
sockaddr_un homeAddress(const std::string& home, socklen_t& length) {
    std::error_code error;
    // Links and ".." are resolved so two spellings of the same home give the same address; on
    // error the text is used as given.
    auto canonical = std::filesystem::weakly_canonical(home, error).string();
    if (error) {
        canonical = home;
    }
    // Trailing slashes would change the hash, so "/h/x/" and "/h/x" are made the same; a lone "/"
    // is kept.
    while (canonical.size() > 1 && canonical.back() == '/') {
        canonical.pop_back();
    }
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a: stable across builds and processes
    for (const unsigned char c : canonical) {
        hash = (hash ^ c) * 1099511628211ULL;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char name[64];
    const int size = std::snprintf(name, sizeof name, "sealdesk-station-%016llx", static_cast<unsigned long long>(hash));
    // sun_path[0] stays zero from the value-initialisation, which puts the name in the abstract
    // namespace.
    std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(size));
    // The length covers the family, the leading NUL and the name but no terminator: every byte
    // within it is part of an abstract name.
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(size));
    return address;
}

// SOCK_CLOEXEC keeps the sockets out of programs this process runs.
int streamSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// The whole text to the peer; a peer that stops reading is given up on
// rather than holding the claim's thread.
void writeAll(int peer, std::string_view text) {
    while (!text.empty()) {
        pollfd writing{peer, POLLOUT, 0};
        // Each chunk waits at most one second (five slices) for room; MSG_NOSIGNAL turns a closed
        // peer into an error instead of SIGPIPE.
        if (::poll(&writing, 1, kPollSliceMs * 5) <= 0) {
            return;
        }
        const ssize_t sent = ::send(peer, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace

std::unique_ptr<InstanceClaim> InstanceClaim::claim(const std::string& home, RequestHandler onRequest,
                                                    std::string reply) {
    const int fd = streamSocket();
    if (fd < 0) {
        return nullptr;
    }
    socklen_t length = 0;
    const auto address = homeAddress(home, length);
    // Binding fails when the name is already bound by another process; the name disappears when
    // the last descriptor for it is closed.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceClaim>(new InstanceClaim(fd, std::move(onRequest), std::move(reply)));
}

// The newline makes the reply the answer's first line. thread_ is the last member, so serve starts
// once the others exist.
InstanceClaim::InstanceClaim(int listener, RequestHandler onRequest, std::string reply)
    : listener_(listener),
      onRequest_(std::move(onRequest)),
      reply_(std::move(reply) + "\n"),
      thread_([this](const std::stop_token& stop) { serve(stop); }) {}

// The stop is seen within one poll slice, or after a slow peer's read and write time out; the
// listener is closed only after the thread has ended.
InstanceClaim::~InstanceClaim() {
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    ::close(listener_);
}

// Connections are handled one at a time on this thread, each closed before the next is accepted.
void InstanceClaim::serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, kPollSliceMs) <= 0) {
            continue;
        }
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) {
            continue;
        }
        std::string request;
        char buffer[kMaxRequest];
        pollfd reading{peer, POLLIN, 0};
        // A peer that connects and says nothing must not hold the claim's thread.
        while (request.size() < kMaxRequest && request.find('\n') == std::string::npos &&
               ::poll(&reading, 1, kPollSliceMs * 5) > 0) {
            const ssize_t got = ::read(peer, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // "show\n" becomes "show" and is answered with "ok\n" and the handler's text; without a
        // newline nothing is answered and the peer sees only the close.
        if (const auto end = request.find('\n'); end != std::string::npos) {
            request.resize(end);
            const std::string answer = reply_ + (onRequest_ ? onRequest_(request) : std::string());
            writeAll(peer, answer);
        }
        ::close(peer);
    }
}

std::optional<InstanceAnswer> askInstance(const std::string& home, const std::string& request) {
    // Connecting fails when nothing listens on the address, which gives nothing.
    const int fd = streamSocket();
    if (fd < 0) {
        return std::nullopt;
    }
    socklen_t length = 0;
    const auto address = homeAddress(home, length);
    std::optional<InstanceAnswer> answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        const std::string line = request + "\n";
        // The whole line must go in one send; a partial send gives nothing.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
            std::string text;
            char buffer[kMaxRequest];
            pollfd reading{fd, POLLIN, 0};
            // The holder closes the connection once it has answered.
            while (text.size() < kMaxAnswer && ::poll(&reading, 1, 10000) > 0) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                text.append(buffer, static_cast<std::size_t>(got));
            }
            if (const auto end = text.find('\n'); end != std::string::npos) {
                // Split at the first newline: the reply line, then everything the handler
                // returned.
                answer = InstanceAnswer{text.substr(0, end), text.substr(end + 1)};
            }
        }
    }
    ::close(fd);
    return answer;
}

std::optional<std::string> sendInstanceRequest(const std::string& home, const std::string& request) {
    const auto answer = askInstance(home, request);
    return answer ? std::optional(answer->reply) : std::nullopt;
}

}  // namespace seal
