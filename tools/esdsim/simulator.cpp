/*
 * Serves the simulated device over TCP and to the link ports. An accept thread admits up to 16
 * connections, each on its own thread, which reads either a 6-byte head and its command frame or a
 * document body the session expects. Whole requests pass through the fault switches, held under
 * faultsMutex_, and then to the shared Device; the reply frame is sent back. Channel gives the
 * link ports the same answer path for requests that arrive in one piece. A stopping_ flag and an
 * eventfd, written once by stop, wake every poll. stop closes the link ports, then the accept
 * thread, then the connections.
 */
#include "tools/esdsim/simulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/esdsim/linkports.h"

namespace seal::esdsim {
namespace {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// Also used as the listen backlog, so newcomers beyond the table wait in the kernel queue.
constexpr int kMaxConnections = 16;
// Waits on the injected clock poll the socket in slices this long, so that a
// test clock moved on is noticed soon.
constexpr milliseconds kPollSlice{50};
// Longer texts given to setRefusal are cut to this many characters.
constexpr std::size_t kRefusalTextLimit = 200;

enum class ReadResult { Ok, Closed, TimedOut, Stopped };

// A fault switch aimed at one command, every command, or the document body.
struct Rule {
    // use() counts down only positive values, so any negative count matches on every request until
    // it is replaced.
    int remaining = 0;  // 0 off, kUntilCleared for ever
    std::uint32_t command = Simulator::kAnyCommand;
    std::string text;

    // A document body matches only a rule aimed at kDocumentBody; kAnyCommand covers command
    // frames alone. For example, a rule with kAnyCommand and body true gives false.
    bool matches(std::uint32_t code, bool body) const {
        if (remaining == 0) return false;
        return body ? command == kDocumentBody : (command == Simulator::kAnyCommand || command == code);
    }
    void use() {
        if (remaining > 0) --remaining;
    }
};

enum class Action { Serve, Silent, Drop, Busy, Refuse };

// Built under faultsMutex_, so an answer uses one consistent set of switches even while a test
// changes them.
struct Decision {
    Action action = Action::Serve;
    std::string text;
    milliseconds latency{0};
};

std::string describe(std::uint32_t command, bool body) {
    return body ? std::string("document body") : "command " + std::to_string(command);
}

// What a request head tells before its data is read.
enum class HeadCheck { Ok, Bad, TooLong };

// The length counts the 4-byte command code plus the data. For example, length 4 means a command
// with no data, and length 3 is Bad. After the first test, length - 4u cannot wrap.
HeadCheck checkHead(const RequestHead& head) {
    // Without a trustworthy head the frame boundaries are lost.
    if (!head.headBytesValid || head.length < 4) return HeadCheck::Bad;
    if (head.length - 4u > kRequestDataLimit) return HeadCheck::TooLong;
    return HeadCheck::Ok;
}

}  // namespace

// With no injected clock, the system clock is used both for deadlines and by the device.
struct Simulator::Impl {
    Impl(Simulator& owner, Options options)
        : owner_(owner),
          options_(std::move(options)),
          clock_(options_.clock != nullptr ? *options_.clock : systemClock()),
          device_(Device::Settings{options_.serial, options_.version, options_.clock, options_.stateFile, options_.log}) {}

    // Kept by unique_ptr in a std::list, so the reference its thread captures stays valid while
    // other entries are erased.
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
        // Waiting for the first byte of its next command frame, since when
        // (device clock ticks): such a connection is the one let go for a newcomer.
        std::atomic<bool> idle{false};
        // Ticks of clock_ since its epoch, kept as a raw count so that it can be atomic. makeRoom
        // compares these counts to find the longest idle connection.
        std::atomic<TimePoint::rep> idleSince{0};
        // Read and written only under connectionsMutex_. It keeps a connection already shut down
        // from being counted, or chosen again, before its thread ends and it is reaped.
        bool evicted = false;  // accept thread only
    };

    Simulator& owner_;
    Options options_;
    Clock& clock_;
    Device device_;
    std::unique_ptr<LinkUdpPort> linkUdp_;
    std::unique_ptr<LinkPtyPort> linkPty_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    // Makes a second start or stop do nothing.
    bool running_ = false;
    std::thread acceptThread_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;

    mutable std::mutex faultsMutex_;
    Rule busy_;
    Rule refusal_;
    Rule drop_;
    bool silent_ = false;
    milliseconds latency_{0};

    void log(const std::string& text) const {
        if (options_.log) options_.log(text);
    }

    void start();
    void stop();
    void acceptLoop();
    void reapFinished();
    // Room for one more connection: below the limit, or an idle connection let
    // go. False when every connection is in the middle of a request.
    bool makeRoom();
    void serve(Connection& connection);
    // The next request read whole, then answered; nothing read when it ends the connection.
    std::optional<Answer> serveRequest(Connection& connection, Session& session, std::string& data);
    ReadResult readExact(int fd, char* buffer, std::size_t count, TimePoint deadline) const;
    ReadResult drain(int fd, std::size_t count, TimePoint deadline) const;
    bool sendAll(int fd, const std::string& bytes) const;
    void pause(milliseconds delay) const;
    Decision decide(std::uint32_t command, bool body);
    // One whole request as any way in delivers it: the fault switches, then
    // the device. The caller tells the device when the reply went out.
    Answer answer(Session& session, std::uint32_t command, bool body, std::string_view data);
    // The answer to a frame whose head the device will not take.
    Answer refuseHead(HeadCheck check, std::uint16_t length) const;
    void startLinks();
};

// Device state is loaded before any socket exists. If every step succeeds, the accept thread is
// running and the link ports are open.
void Simulator::Impl::start() {
    if (running_) return;
    device_.load();

    in_addr address{};
    if (inet_pton(AF_INET, options_.listenAddress.c_str(), &address) != 1) {
        throw std::runtime_error("not an IPv4 address: " + options_.listenAddress);
    }
    // Non-blocking: a newcomer seen waiting while the table was full may have gone by the time it is accepted.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_addr = address;
    bindAddress.sin_port = htons(options_.port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress) != 0 ||
        ::listen(listenFd_, kMaxConnections) != 0) {
        // errno is saved before close, which could change it.
        const std::string reason = std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        throw std::runtime_error("cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.port) +
                                 ": " + reason);
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);

    // Nothing ever reads this descriptor. Once stop writes to it, it stays readable, so every poll
    // that watches it returns at once from then on.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
    }
    // Cleared so that a simulator stopped earlier can be started again.
    stopping_ = false;
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    try {
        startLinks();
    } catch (...) {
        // A link port that fails to open undoes the whole start, including the accept thread,
        // before the exception goes on to the caller.
        stop();
        throw;
    }
}

void Simulator::Impl::startLinks() {
    // The link answers with the device's own serial, which may come from the state file.
    const std::string serial = device_.snapshot().serial;
    if (options_.linkUdpAddress) {
        linkUdp_ = std::make_unique<LinkUdpPort>(owner_, serial, *options_.linkUdpAddress, options_.linkUdpPort,
                                                 options_.log);
    }
    if (options_.linkPty) {
        linkPty_ = std::make_unique<LinkPtyPort>(owner_, serial, options_.log);
    }
}

// Each step waits for the threads that could still use what the next step closes.
void Simulator::Impl::stop() {
    if (!running_) return;
    stopping_ = true;
    const std::uint64_t one = 1;
    // The value written only needs to make the descriptor readable; its result is ignored.
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    // The link ports talk to the device through channels: they go first, and
    // a latency they are waiting out ends with the wake-up above.
    linkUdp_.reset();
    linkPty_.reset();
    acceptThread_.join();
    // The list is taken under the lock, but the threads are joined outside it.
    std::list<std::unique_ptr<Connection>> remaining;
    {
        std::lock_guard lock(connectionsMutex_);
        remaining.swap(connections_);
    }
    // Every socket is shut down before any join. The serving threads then end together, including
    // one blocked in send.
    for (auto& connection : remaining) {
        ::shutdown(connection->fd, SHUT_RDWR);
    }
    // Each descriptor is closed only after its thread has ended, so the thread never sees a reused
    // number.
    for (auto& connection : remaining) {
        connection->thread.join();
        ::close(connection->fd);
    }
    ::close(listenFd_);
    ::close(wakeFd_);
    listenFd_ = -1;
    wakeFd_ = -1;
    running_ = false;
}

// Normally polls the listening socket in 500 ms rounds. While the table is full, poll ignores the
// -1 entry, and the loop wakes every kPollSlice to try makeRoom again.
void Simulator::Impl::acceptLoop() {
    bool full = false;
    while (!stopping_) {
        // While every place is taken by a connection in mid-request, newcomers
        // wait in the listen queue; each such request ends within kRequestTimeout.
        std::array<pollfd, 2> fds{{{full ? -1 : listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), full ? static_cast<int>(kPollSlice.count()) : 500);
        // Runs on every wake-up, so finished connections give up their places before room is
        // sought.
        reapFinished();
        if (stopping_) break;
        // A full table is only looked at again for a newcomer already seen waiting.
        if (!full && (ready <= 0 || (fds[0].revents & POLLIN) == 0)) continue;
        full = !makeRoom();
        if (full) continue;
        // The socket is non-blocking, so a newcomer that has gone gives EAGAIN here and the loop
        // simply goes on.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The thread is started under the lock, and its entry is erased only by reapFinished after
        // finished is set. Its captured reference therefore never dangles.
        std::lock_guard lock(connectionsMutex_);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& ref = *connection;
        connections_.push_back(std::move(connection));
        ref.thread = std::thread([this, &ref] {
            serve(ref);
            ref.finished = true;
        });
    }
}

// Example: 16 open connections, two of them idle since ticks 100 and 40. The one idle since 40 is
// shut down, and the newcomer is admitted before that connection is reaped, since evicted entries
// are not counted.
bool Simulator::Impl::makeRoom() {
    std::lock_guard lock(connectionsMutex_);
    Connection* longestIdle = nullptr;
    int open = 0;
    for (const auto& connection : connections_) {
        if (connection->evicted) continue;
        ++open;
        if (connection->idle && (longestIdle == nullptr || connection->idleSince < longestIdle->idleSince)) {
            longestIdle = connection.get();
        }
    }
    if (open < kMaxConnections) return true;
    if (longestIdle == nullptr) return false;
    log("idle connection closed to make room");
    longestIdle->evicted = true;
    ::shutdown(longestIdle->fd, SHUT_RDWR);
    return true;
}

// Each thread is joined only after finished is set, so the join does not block.
void Simulator::Impl::reapFinished() {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->finished) {
            (*it)->thread.join();
            ::close((*it)->fd);
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

// The deadline is on the injected clock, and each poll is capped at kPollSlice. A deadline 120 ms
// away is polled as 50, 50 and then 20 ms. A test clock moved past the deadline ends the wait
// within one slice.
ReadResult Simulator::Impl::readExact(int fd, char* buffer, std::size_t count, TimePoint deadline) const {
    std::size_t got = 0;
    while (got < count) {
        if (stopping_) return ReadResult::Stopped;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - clock_.now());
        if (left.count() <= 0) return ReadResult::TimedOut;
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min(left, kPollSlice).count()));
        // A poll failure other than a signal ends the connection.
        if (ready < 0 && errno != EINTR) return ReadResult::Closed;
        // A readable wake descriptor loops back, so the stopping_ test at the top returns Stopped.
        if (ready <= 0 || fds[1].revents != 0) continue;
        const ssize_t n = ::recv(fd, buffer + got, count - got, 0);
        // 0 is an orderly close by the peer, or the result of a shutdown from makeRoom or stop.
        if (n == 0) return ReadResult::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return ReadResult::Closed;
        }
        got += static_cast<std::size_t>(n);
    }
    return ReadResult::Ok;
}

// Reads bytes away without keeping them, so an oversized frame costs no memory.
ReadResult Simulator::Impl::drain(int fd, std::size_t count, TimePoint deadline) const {
    std::array<char, 4096> scratch;
    while (count > 0) {
        // All chunks share one deadline. For example, 10000 bytes are read as 4096, 4096 and 1808.
        const std::size_t chunk = std::min(count, scratch.size());
        const ReadResult result = readExact(fd, scratch.data(), chunk, deadline);
        if (result != ReadResult::Ok) return result;
        count -= chunk;
    }
    return ReadResult::Ok;
}

// Accepted sockets block and have no deadline here. MSG_NOSIGNAL turns a closed peer into a failed
// send instead of a SIGPIPE that would end the process.
bool Simulator::Impl::sendAll(int fd, const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Uses real time, not the injected clock, so --latency holds replies back for real milliseconds.
// It returns early once stop is called.
void Simulator::Impl::pause(milliseconds delay) const {
    const auto deadline = std::chrono::steady_clock::now() + delay;
    while (!stopping_) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd wake{wakeFd_, POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(left.count()));
    }
}

// Precedence is silent, then drop, busy and refusal. Only the first rule that matches is counted
// down. Example: busy 2 together with a refusal makes the first two commands busy and every later
// one refused.
Decision Simulator::Impl::decide(std::uint32_t command, bool body) {
    std::lock_guard lock(faultsMutex_);
    Decision decision;
    decision.latency = latency_;
    if (silent_) {
        decision.action = Action::Silent;
    } else if (drop_.matches(command, body)) {
        drop_.use();
        decision.action = Action::Drop;
    } else if (busy_.matches(command, body)) {
        busy_.use();
        decision.action = Action::Busy;
    } else if (refusal_.matches(command, body)) {
        refusal_.use();
        decision.action = Action::Refuse;
        decision.text = refusal_.text;
    }
    return decision;
}

// A frame that is too long was read away, so the conversation goes on. A bad head loses the frame
// boundaries, so the answer asks for the conversation to be closed.
Answer Simulator::Impl::refuseHead(HeadCheck check, std::uint16_t length) const {
    if (check == HeadCheck::TooLong) {
        log("frame of " + std::to_string(length) + " bytes refused");
        return Answer{buildReplyFrame(errorReply(ErrorNumber::BadFrame, "frame too long")), false};
    }
    log("bad frame head, conversation closed");
    return Answer{buildReplyFrame(errorReply(ErrorNumber::BadFrame, "bad frame head")), true};
}

// Silent gives an empty Answer: no reply and no close, so the reader goes on to the next frame.
// Drop always closes the session; silent, busy and refuse close it only for a document body.
Answer Simulator::Impl::answer(Session& session, std::uint32_t command, bool body, std::string_view data) {
    const Decision decision = decide(command, body);
    Reply reply;
    switch (decision.action) {
    case Action::Silent:
        log(describe(command, body) + " read, not answered (silent)");
        if (body) device_.closeSession(session);
        return {};
    case Action::Drop:
        log(describe(command, body) + " read, conversation dropped");
        device_.closeSession(session);
        return Answer{std::nullopt, true};
    case Action::Busy:
        if (body) device_.closeSession(session);
        reply = errorReply(ReplyCode::Busy, static_cast<int>(ErrorNumber::Busy), "ESD busy");
        break;
    case Action::Refuse:
        if (body) device_.closeSession(session);
        reply = errorReply(ErrorNumber::Injected, decision.text);
        break;
    case Action::Serve:
        reply = body ? device_.handleBody(data, session) : device_.handle(command, data, session);
        break;
    }
    // The delay covers served and injected replies alike. Silent and drop have already returned,
    // so they are never delayed.
    if (decision.latency.count() > 0) {
        pause(decision.latency);
    }
    log(describe(command, body) + " -> reply " + std::to_string(static_cast<int>(reply.code)) + ", " +
        std::to_string(reply.data.size()) + " data bytes");
    return Answer{buildReplyFrame(reply), false};
}

// The device learns a reply went out only after the whole send succeeded and the answer did not
// ask for a close. The descriptor itself is closed by reapFinished or stop.
void Simulator::Impl::serve(Connection& connection) {
    const int fd = connection.fd;
    Session session;
    std::string data;
    while (!stopping_) {
        const std::optional<Answer> answered = serveRequest(connection, session, data);
        if (!answered) break;
        if (answered->reply && !sendAll(fd, *answered->reply)) break;
        if (answered->closed) break;
        if (answered->reply) device_.replySent(session);
    }
    device_.closeSession(session);
    ::shutdown(fd, SHUT_RDWR);
}

// A document body must be whole within kRequestTimeout of the reply that
// asked for it; a command frame may be awaited kIdleTimeout, and once its
// first byte is there the rest must follow within kRequestTimeout, so a
// peer sending a byte at a time holds nothing for long.
std::optional<Answer> Simulator::Impl::serveRequest(Connection& connection, Session& session, std::string& data) {
    const int fd = connection.fd;
    // Run before expectedBody is asked, as Channel does too.
    device_.expireExchange(session);
    // A body awaited by the session has no head: exactly that many bytes are read, on the request
    // timeout.
    if (const std::uint32_t body = session.expectedBody(); body > 0) {
        data.resize(body);
        if (readExact(fd, data.data(), data.size(), clock_.now() + kRequestTimeout) != ReadResult::Ok) {
            return std::nullopt;
        }
        return answer(session, 0, true, data);
    }
    std::array<std::uint8_t, 6> headBytes{};
    auto* head = reinterpret_cast<char*>(headBytes.data());
    // idleSince is stored before idle is set, so makeRoom never pairs idle with a stale time. Only
    // while waiting for this first byte is the connection a candidate for eviction.
    connection.idleSince = clock_.now().time_since_epoch().count();
    connection.idle = true;
    const ReadResult first = readExact(fd, head, 1, clock_.now() + kIdleTimeout);
    connection.idle = false;
    if (first != ReadResult::Ok) return std::nullopt;
    // One deadline covers the rest of the head, the data and any bytes drained away.
    const TimePoint deadline = clock_.now() + kRequestTimeout;
    if (readExact(fd, head + 1, headBytes.size() - 1, deadline) != ReadResult::Ok) return std::nullopt;
    const RequestHead requestHead = readRequestHead(headBytes);
    const HeadCheck check = checkHead(requestHead);
    if (check != HeadCheck::Ok) {
        // A frame too long is read away so the next one starts clean.
        if (check == HeadCheck::TooLong && drain(fd, requestHead.length, deadline) != ReadResult::Ok) {
            return std::nullopt;
        }
        return refuseHead(check, requestHead.length);
    }
    // The length includes the command code. Example: length 10 reads 4 bytes of code and 6 of
    // data.
    data.resize(requestHead.length);
    if (readExact(fd, data.data(), data.size(), deadline) != ReadResult::Ok) return std::nullopt;
    return answer(session, readBigEndian(data, 0, 4), false, std::string_view(data).substr(4));
}

Simulator::Channel::Channel(Simulator& simulator) : simulator_(simulator) {}

// Ends the session when the link port lets go of the channel.
Simulator::Channel::~Channel() {
    simulator_.impl_->device_.closeSession(session_);
}

// expireExchange runs under the channel's mutex first, so the count reflects any exchange that has
// expired.
std::uint32_t Simulator::Channel::expectedBody() {
    std::lock_guard lock(mutex_);
    simulator_.impl_->device_.expireExchange(session_);
    return session_.expectedBody();
}

// The request arrives whole. Bytes beyond the expected body, or beyond the frame length, are
// ignored. Example: with 100 body bytes expected, a 120-byte request uses its first 100.
Answer Simulator::Channel::exchange(std::string_view request) {
    std::lock_guard lock(mutex_);
    Impl& impl = *simulator_.impl_;
    impl.device_.expireExchange(session_);
    Answer answered;
    if (const std::uint32_t body = session_.expectedBody(); body > 0) {
        if (request.size() < body) {
            // As a body that stops arriving on TCP: the conversation ends unanswered.
            impl.log("document body of " + std::to_string(request.size()) + " bytes, " + std::to_string(body) +
                     " expected");
            answered = Answer{std::nullopt, true};
        } else {
            answered = impl.answer(session_, 0, true, request.substr(0, body));
        }
    } else {
        const RequestHead head = readRequestHead(request);
        // Fewer than 6 bytes cannot hold a head, whatever readRequestHead found.
        const HeadCheck check = request.size() < 6 ? HeadCheck::Bad : checkHead(head);
        if (check != HeadCheck::Ok) {
            answered = impl.refuseHead(check, head.length);
        } else if (request.size() < 6u + head.length) {
            impl.log("frame shorter than its length, conversation closed");
            answered = Answer{std::nullopt, true};
        } else {
            const std::string_view frame = request.substr(6, head.length);
            answered = impl.answer(session_, readBigEndian(frame, 0, 4), false, frame.substr(4));
        }
    }
    // Keeps the same session rule as serve: close on a dropped or bad conversation, tell the
    // device otherwise only when a reply exists.
    if (answered.closed) {
        impl.device_.closeSession(session_);
    } else if (answered.reply) {
        impl.device_.replySent(session_);
    }
    return answered;
}

// Impl keeps a reference to this object, through which the link ports reach the device.
Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

// Stops threads and closes sockets even when stop was never called.
Simulator::~Simulator() {
    impl_->stop();
}

void Simulator::start() {
    impl_->start();
}

void Simulator::stop() {
    impl_->stop();
}

std::uint16_t Simulator::port() const {
    return impl_->port_;
}

// The address as given with the bound port, which main prints as its first line.
std::string Simulator::endpoint() const {
    return impl_->options_.listenAddress + ":" + std::to_string(impl_->port_);
}

// 0 when no UDP link is open; linkPtyPath likewise gives an empty path.
std::uint16_t Simulator::linkUdpPort() const {
    return impl_->linkUdp_ ? impl_->linkUdp_->port() : 0;
}

std::string Simulator::linkPtyPath() const {
    return impl_->linkPty_ ? impl_->linkPty_->slavePath() : std::string();
}

// Replaces the whole rule; a count of 0 turns it off.
void Simulator::setBusy(int replies, std::uint32_t command) {
    std::lock_guard lock(impl_->faultsMutex_);
    impl_->busy_ = Rule{replies, command, {}};
}

void Simulator::setRefusal(std::string text, int replies, std::uint32_t command) {
    std::lock_guard lock(impl_->faultsMutex_);
    if (text.size() > kRefusalTextLimit) text.resize(kRefusalTextLimit);
    // An empty text turns refusal off, whatever count is given.
    impl_->refusal_ = Rule{text.empty() ? 0 : replies, command, std::move(text)};
}

void Simulator::setDrop(int frames, std::uint32_t command) {
    std::lock_guard lock(impl_->faultsMutex_);
    impl_->drop_ = Rule{frames, command, {}};
}

void Simulator::setSilent(bool on) {
    std::lock_guard lock(impl_->faultsMutex_);
    impl_->silent_ = on;
}

void Simulator::setLatency(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->faultsMutex_);
    impl_->latency_ = delay;
}

// Device conditions go straight to the device, not through faultsMutex_.
void Simulator::setPaperOut(bool on) {
    impl_->device_.setPaperOut(on);
}

void Simulator::setExpired24h(bool on) {
    impl_->device_.setExpired24h(on);
}

void Simulator::setFatalError(bool on) {
    impl_->device_.setFatalError(on);
}

void Simulator::setWarning48h(bool on) {
    impl_->device_.setWarning48h(on);
}

void Simulator::setPreviousZ(bool on) {
    impl_->device_.setPreviousZ(on);
}

// Resets only the fault switches; the device conditions set above stay as they are.
void Simulator::clearFaults() {
    std::lock_guard lock(impl_->faultsMutex_);
    impl_->busy_ = {};
    impl_->refusal_ = {};
    impl_->drop_ = {};
    impl_->silent_ = false;
    impl_->latency_ = milliseconds{0};
}

DeviceSnapshot Simulator::snapshot() const {
    return impl_->device_.snapshot();
}

std::vector<std::string> Simulator::printouts() const {
    return impl_->device_.printouts();
}

std::vector<SignedEntry> Simulator::signedDocuments() const {
    return impl_->device_.signedDocuments();
}

}  // namespace seal::esdsim
