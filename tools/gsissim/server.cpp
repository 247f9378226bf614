/*
 * Runs the simulated upload server on the HTTP library. `start` validates TLS and binds, then sets
 * limits and handlers and launches the request timer and listener thread. Each POST goes through
 * `handle`, which pauses the request timer around `answer`. `answer` applies at most one fault
 * switch, optionally waits out the delay and judges the upload. `judge` checks the Z sequence and
 * records it under `Impl::mutex`. `stop` wakes delayed answers, stops the library, shuts down the
 * remaining connections and joins the threads.
 */
#include "tools/gsissim/server.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/ini.h"
#include "tools/gsissim/connections.h"
#include "tools/gsissim/connectionthreads.h"
#include "tools/gsissim/requesttimer.h"
#include "tools/gsissim/sfilecheck.h"

namespace seal::gsissim {
namespace {

constexpr std::string_view kKeysSection = "Keys";
constexpr std::string_view kStateSection = "LastZ";
// Passed to `set_payload_max_length`, so larger bodies are refused by the library before any
// handler runs.
constexpr std::size_t kMaxRequestBytes = 8 * 1024 * 1024;
// Connections served at once; more wait to be accepted.
constexpr std::size_t kMaxConnections = 64;

// An HTTP date, "Sun, 06 Nov 1994 08:49:37 GMT", independent of the locale.
std::string httpDate(std::chrono::system_clock::time_point when) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // `gmtime_r` gives UTC fields. `tm_wday` (0 = Sunday) and `tm_mon` (0 = January) index the
    // tables, and `tm_year` counts from 1900. The result is 29 characters, well inside the 40-byte
    // buffer.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The HTTP library hands handlers no socket, so the connection of a request
// is found among the process's descriptors by its two ports and shut down:
// the client then sees the connection end without a byte of answer.
void dropConnection(int localPort, int remotePort) {
    // Only the first connection from that remote port is shut down; if none is found, nothing
    // happens.
    for (const ServerConnection& connection : ServerConnections(localPort)) {
        if (connection.remotePort == remotePort) {
            ShutDownConnection(connection, localPort);
            return;
        }
    }
}

// Two Content-Length headers that disagree leave the request's end in doubt.
bool conflictingLengths(const httplib::Request& request) {
    const std::size_t count = request.get_header_value_count("Content-Length");
    // Every value is compared with the first one. Example: "10", "10", "12" returns true at index
    // 2; a single header or none returns false.
    for (std::size_t i = 1; i < count; ++i) {
        if (request.get_header_value("Content-Length", i) != request.get_header_value("Content-Length", 0)) {
            return true;
        }
    }
    return false;
}

// A fault switch counting the requests it still applies to.
struct Countdown {
    // 0 means off, a positive count is used up one request per `take`, and a negative value
    // (`kUntilCleared`) never runs out. Example: 2 gives true, true, then false.
    int remaining = 0;  // Server::kUntilCleared: always
    bool take() {
        if (remaining == 0) return false;
        if (remaining > 0) --remaining;
        return true;
    }
};

// Either file alone counts as TLS, so `start` can reject a half-given pair instead of serving
// plain HTTP.
bool usesTls(const Options& options) { return !options.tlsCertificateFile.empty() || !options.tlsKeyFile.empty(); }

std::unique_ptr<httplib::Server> makeHttpServer(const Options& options) {
    if (!usesTls(options)) return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(options.tlsCertificateFile.c_str(), options.tlsKeyFile.c_str());
}

}  // namespace

struct Server::Impl {
    Options options;
    std::unique_ptr<httplib::Server> http;  // an SSLServer with TLS
    std::thread listener;
    // Set by the listener thread when `listen_after_bind` returns, so `start` can tell a loop that
    // ended at once from one not yet running.
    std::atomic<bool> listenerEnded{false};
    int boundPort = 0;

    // Declared after `options` because its initializer reads `options` through `clock()` and
    // `options.log`. Members are initialized in declaration order.
    RequestTimer requestTimer;

    mutable std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, int> lastZ;
    std::map<std::string, std::vector<AcceptedDay>> acceptedDays;
    std::deque<Upload> uploads;
    Countdown httpStatusFault;
    int faultStatus = 500;
    Countdown dropFault;
    Countdown replyFault;
    std::string faultReply;
    std::chrono::milliseconds delay{0};

    explicit Impl(Options o)
        : options(std::move(o)),
          http(makeHttpServer(options)),
          requestTimer(clock(), Server::kRequestTimeLimit, options.log) {}

    // Without an injected clock, both the Date header and the request time limit run on the system
    // clock.
    Clock& clock() const { return options.clock != nullptr ? *options.clock : systemClock(); }

    void log(const std::string& line) const {
        if (options.log) options.log(line);
    }

    void loadState() {
        if (options.stateFile.empty()) return;
        const IniFile state(options.stateFile);
        for (const auto& serial : state.keys(kStateSection)) {
            const long long z = state.readInt(kStateSection, serial, 0);
            // Zero and negative values in the state file are ignored, so such a serial starts with
            // nothing accepted.
            if (z > 0) lastZ[serial] = static_cast<int>(z);
        }
    }

    // Called with the mutex held.
    void acceptZ(const std::string& serial, int z) {
        // The state file is rewritten on every acceptance, including `setLastZ`, so a restarted
        // server continues from the same Z.
        lastZ[serial] = z;
        if (!options.stateFile.empty()) {
            IniFile(options.stateFile).writeInt(kStateSection, serial, z);
        }
    }

    std::optional<std::string> keyOf(const std::string& serial) const {
        if (options.keyFile.empty()) return std::nullopt;
        // The key file is read again on every call. A missing file or serial yields an empty
        // string, which is treated as no key.
        std::string key = IniFile(options.keyFile).readString(kKeysSection, serial);
        if (key.empty()) return std::nullopt;
        return key;
    }

    // The answer to a well-formed upload; records the decrypted file's digest.
    std::string judge(Upload& upload, std::string_view content) {
        // The checks run in the documented answer order, so each failure returns the first code
        // that applies. Decryption happens before the mutex is taken, so slow uploads do not
        // serialize on it.
        const auto name = ParseSFileName(upload.fileName);
        if (!name) return "ERR;1";
        const auto key = keyOf(name->serial);
        if (!key) return "ERR;2";
        // `answer` only calls `judge` when an IV is present, so dereferencing `upload.iv` relies
        // on that check.
        const std::optional<std::string> plain = DecryptSFile(content, *key, *upload.iv);
        if (!plain) return "ERR;99";
        upload.plainDigest = Digest(*plain);

        // The lookup of the last Z and `acceptZ` happen under one lock, so two concurrent uploads
        // of the same Z cannot both be accepted.
        const std::lock_guard lock(mutex);
        const auto found = lastZ.find(name->serial);
        const int last = found == lastZ.end() ? 0 : found->second;
        // Example with last = 7: Z 7 answers "ERR;3;7", Z 9 answers "ERR;4", and Z 8 answers "OK"
        // and becomes the new last Z.
        if (name->z <= last) return "ERR;3;" + std::to_string(last);
        if (name->z > last + 1) return "ERR;4";
        acceptZ(name->serial, name->z);
        acceptedDays[name->serial].push_back({name->z, upload.plainDigest});
        return "OK";
    }

    // Called with the mutex held.
    void record(Upload upload) {
        uploads.push_back(std::move(upload));
        // Only the newest `kRequestsKept` requests stay, with the oldest popped first.
        while (uploads.size() > Server::kRequestsKept) {
            uploads.pop_front();
        }
    }

    httplib::Server::HandlerResponse refuseConflictingLengths(const httplib::Request& request,
                                                              httplib::Response& response) {
        // Runs as the pre-routing handler, before the POST route. Returning Unhandled lets normal
        // routing continue.
        if (!conflictingLengths(request)) return httplib::Server::HandlerResponse::Unhandled;
        log("request with two different Content-Length headers refused");
        // The body's end is unknown; the connection closes with this answer
        // (one request per connection), so nothing of it is read as a request.
        response.status = 400;
        response.set_header("Date", httpDate(clock().wallNow()));
        response.set_content("conflicting Content-Length headers", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        // The timer's clock stops while the answer is produced, so a configured delay does not
        // count against the client.
        requestTimer.answering(request.remote_port);
        answer(request, response);
        requestTimer.answered(request.remote_port);
    }

    void answer(const httplib::Request& request, httplib::Response& response) {
        Upload upload;
        upload.path = request.path;
        upload.contentType = request.get_header_value("Content-Type");
        upload.partCount = request.files.size();
        if (request.has_file("IV")) upload.iv = request.get_file_value("IV").content;
        const bool hasFile = request.has_file("S_TXT_FILE");
        std::string content;
        if (hasFile) {
            auto file = request.get_file_value("S_TXT_FILE");
            upload.fileName = file.filename;
            upload.fileContentType = file.content_type;
            upload.fileSize = file.content.size();
            upload.fileDigest = Digest(file.content);
            content = std::move(file.content);
        }

        bool drop = false;
        std::optional<int> faultStatusNow;
        std::optional<std::string> faultReplyNow;
        std::chrono::milliseconds wait{0};
        {
            const std::lock_guard lock(mutex);
            // At most one switch fires per request, with priority drop, then HTTP status, then
            // reply. A lower switch's count is not used up when a higher one fires.
            drop = dropFault.take();
            if (!drop && httpStatusFault.take()) faultStatusNow = faultStatus;
            if (!drop && !faultStatusNow && replyFault.take()) faultReplyNow = faultReply;
            wait = delay;
        }
        // The wait ends early when `stop` sets `stopping` and notifies `wake`, so stopping the
        // server never waits out a long delay.
        if (wait.count() > 0) {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, wait, [this] { return stopping; });
        }

        if (drop) {
            upload.status = 0;
            log("dropped " + upload.fileName);
            // The connection is shut down before the response is filled in, so the 500 status set
            // below never reaches the client.
            dropConnection(request.local_port, request.remote_port);
        } else if (faultStatusNow) {
            upload.status = *faultStatusNow;
        } else if (faultReplyNow) {
            upload.status = 200;
            upload.answer = *faultReplyNow;
            log(upload.fileName + ": " + upload.answer + " (switched)");
        } else if (!upload.iv || !hasFile) {
            upload.status = 400;
            upload.answer = "missing IV or S_TXT_FILE";
        } else {
            upload.status = 200;
            upload.answer = judge(upload, content);
            log(upload.fileName + ": " + upload.answer);
        }
        // A dropped request is recorded with status 0, but the library still needs a valid status
        // code.
        response.status = upload.status == 0 ? 500 : upload.status;
        response.set_header("Date", httpDate(clock().wallNow()));
        response.set_content(upload.answer, "text/plain");

        const std::lock_guard lock(mutex);
        record(std::move(upload));
    }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { stop(); }

void Server::start() {
    Impl& impl = *impl_;
    // Rejects exactly one TLS file given. Because `usesTls` is true when either path is set, this
    // test catches only the half-given case.
    if (usesTls(impl.options) && (impl.options.tlsCertificateFile.empty() || impl.options.tlsKeyFile.empty())) {
        throw std::runtime_error("TLS needs both a certificate and its key");
    }
    // A certificate or key that does not load leaves a server that would
    // accept connections and fail every handshake; better not to start.
    if (!impl.http->is_valid()) {
        throw std::runtime_error("cannot load the TLS certificate " + impl.options.tlsCertificateFile.string() +
                                 " with its key " + impl.options.tlsKeyFile.string());
    }
    impl.loadState();
    impl.http->set_payload_max_length(kMaxRequestBytes);
    // The library calls this factory for its task queue, so at most `kMaxConnections` connections
    // are served at once.
    impl.http->new_task_queue = [] { return new ConnectionThreads(kMaxConnections); };
    // One request per connection: after a refused request nothing left on the
    // line is read as another one, and no connection idles between requests.
    impl.http->set_keep_alive_max_count(1);
    impl.http->set_pre_routing_handler([&impl](const httplib::Request& request, httplib::Response& response) {
        return impl.refuseConflictingLengths(request, response);
    });
    impl.http->Post(R"(/.*)", [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.handle(request, response);
    });
    // Port 0 asks for any free port, and `bind_to_any_port` returns the chosen one. A failed
    // fixed-port bind is marked -1, so the check below reports both kinds of failure.
    if (impl.options.port == 0) {
        impl.boundPort = impl.http->bind_to_any_port(impl.options.listenAddress);
    } else if (impl.http->bind_to_port(impl.options.listenAddress, impl.options.port)) {
        impl.boundPort = impl.options.port;
    } else {
        impl.boundPort = -1;
    }
    if (impl.boundPort <= 0) {
        throw std::runtime_error("cannot listen on " + impl.options.listenAddress + ":" +
                                 std::to_string(impl.options.port));
    }
    // The timer watches `boundPort`, the real port, which for port 0 differs from `options.port`.
    impl.requestTimer.start(impl.boundPort);
    impl.listener = std::thread([&impl] {
        impl.http->listen_after_bind();
        impl.listenerEnded = true;
    });
    // A stop that came before the loop runs would be missed and leave it
    // serving for ever, so start returns only once it runs.
    while (!impl.http->is_running() && !impl.listenerEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The loop ended without ever running. The thread is joined and the timer stopped before
    // throwing, so no thread outlives the failed start.
    if (impl.listenerEnded) {
        impl.listener.join();
        impl.requestTimer.stop();
        throw std::runtime_error("cannot serve on " + endpoint());
    }
}

void Server::stop() {
    Impl& impl = *impl_;
    {
        const std::lock_guard lock(impl.mutex);
        // Set under the mutex before notifying, so a delayed answer that is about to wait still
        // sees it in its predicate.
        impl.stopping = true;
    }
    impl.wake.notify_all();
    impl.http->stop();
    // The library waits for every connection's thread before its loop ends;
    // ending the connections keeps a slow client from holding the stop up.
    if (impl.boundPort > 0) {
        for (const ServerConnection& connection : ServerConnections(impl.boundPort)) {
            ShutDownConnection(connection, impl.boundPort);
        }
    }
    if (impl.listener.joinable()) impl.listener.join();
    impl.requestTimer.stop();
}

std::uint16_t Server::port() const { return static_cast<std::uint16_t>(impl_->boundPort); }

std::string Server::endpoint() const { return impl_->options.listenAddress + ":" + std::to_string(port()); }

std::string Server::url() const { return (usesTls(impl_->options) ? "https://" : "http://") + endpoint() + "/"; }

void Server::setHttpStatus(int status, int uploads) {
    const std::lock_guard lock(impl_->mutex);
    impl_->faultStatus = status;
    // Passing 0 as `uploads` switches this fault off; the default -1 keeps it on until
    // `clearFaults`.
    impl_->httpStatusFault.remaining = uploads;
}

void Server::setDrop(int uploads) {
    const std::lock_guard lock(impl_->mutex);
    impl_->dropFault.remaining = uploads;
}

void Server::setReply(std::string reply, int uploads) {
    const std::lock_guard lock(impl_->mutex);
    impl_->faultReply = std::move(reply);
    impl_->replyFault.remaining = uploads;
}

void Server::setDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(impl_->mutex);
    impl_->delay = delay;
}

// Leaves `faultStatus` and `faultReply` as they were; only the counts and the delay are reset.
void Server::clearFaults() {
    const std::lock_guard lock(impl_->mutex);
    impl_->httpStatusFault.remaining = 0;
    impl_->dropFault.remaining = 0;
    impl_->replyFault.remaining = 0;
    impl_->delay = std::chrono::milliseconds(0);
}

std::optional<int> Server::lastZ(const std::string& serial) const {
    const std::lock_guard lock(impl_->mutex);
    const auto found = impl_->lastZ.find(serial);
    if (found == impl_->lastZ.end()) return std::nullopt;
    return found->second;
}

void Server::setLastZ(const std::string& serial, int z) {
    const std::lock_guard lock(impl_->mutex);
    // Goes through `acceptZ`, so the new value is also written to the state file.
    impl_->acceptZ(serial, z);
}

std::vector<AcceptedDay> Server::accepted(const std::string& serial) const {
    const std::lock_guard lock(impl_->mutex);
    const auto found = impl_->acceptedDays.find(serial);
    // Returns a copy, so the caller reads it without holding the mutex.
    return found == impl_->acceptedDays.end() ? std::vector<AcceptedDay>{} : found->second;
}

std::vector<Upload> Server::uploads() const {
    const std::lock_guard lock(impl_->mutex);
    // The deque is copied under the lock into a vector, oldest first.
    return {impl_->uploads.begin(), impl_->uploads.end()};
}

}  // namespace seal::gsissim
