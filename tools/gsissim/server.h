#pragma once

// A simulated tax server: it takes S-file uploads over HTTP, checks them the
// way the authority does and answers with the documented one-line replies.
// Used as the `gsissim` program and in-process by tests.
//
//   seal::gsissim::Options options;
//   options.keyFile = dir / "keys.ini";     // [Keys] ER012345678=<64 hex digits>
//   options.stateFile = dir / "gsis.state"; // [LastZ] ER012345678=7
//   seal::gsissim::Server server(options);
//   server.start();                         // binds 127.0.0.1, port 0 = any free port
//   post to server.url() ...
//   server.stop();                          // also done by the destructor
//
// One upload is a POST to any path with a multipart form holding the plain
// field "IV" (32 hexadecimal digits) and the file "S_TXT_FILE" (the encrypted
// S file under its own name). Answers, checked in this order, body text/plain:
//   "ERR;1"    the file name is not serial + 10 digits + 4-digit Z + "_s.txt"
//   "ERR;2"    the serial has no key in the key file
//   "ERR;99"   the content does not decrypt to an S file with that key and IV
//   "ERR;3;n"  the server already holds every Z up to n, this one included
//   "ERR;4"    the Z before this one has not been accepted
//   "OK"       accepted; the Z becomes the serial's last one
// A serial never seen before holds nothing, so its first Z must be 1 unless
// the state file says otherwise. A request without both fields, or with two
// different Content-Length headers, gets HTTP 400. Every answer carries a
// Date header from the server's clock.
//
// A request must be read whole within kRequestTimeLimit on the server's
// clock, or its connection is closed; each connection is served on its own
// thread, so slow clients never hold up others. Of the uploads the server
// keeps no content: per serial the accepted Z numbers and a digest of each
// accepted S file, and a short record of the last kRequestsKept requests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace seal::gsissim {

struct Options {
    // INI file, section [Keys], one line SERIAL=64 hexadecimal digits per ESD.
    // Read at every upload, so keys can be added while the server runs.
    std::filesystem::path keyFile;
    // INI file, section [LastZ], SERIAL=last accepted Z. Empty: kept in memory.
    std::filesystem::path stateFile;
    std::string listenAddress = "127.0.0.1";
    std::uint16_t port = 0;  // 0: a free port chosen at start
    Clock* clock = nullptr;  // the Date header's time; systemClock() when null
    std::function<void(std::string_view)> log;  // one line per upload; keys never appear
    // PEM certificate and its private key: both given, the server speaks
    // HTTPS only; neither, plain HTTP.
    std::filesystem::path tlsCertificateFile;
    std::filesystem::path tlsKeyFile;
};

// One request as the server's multipart reader saw it; contents only as digests (Digest()).
struct Upload {
    std::string path;
    std::string contentType;  // of the request
    std::size_t partCount = 0;
    std::optional<std::string> iv;
    std::string fileName;         // of S_TXT_FILE
    std::string fileContentType;  // of S_TXT_FILE
    std::size_t fileSize = 0;     // of S_TXT_FILE's content as parsed
    std::string fileDigest;       // of that content
    std::string plainDigest;      // of the decrypted S file; empty when it was none
    int status = 0;               // HTTP status answered; 0 when dropped
    std::string answer;           // the reply body
};

// An S file the server accepted.
struct AcceptedDay {
    int z = 0;
    std::string digest;  // of the decrypted S file
};

class Server {
public:
    static constexpr int kUntilCleared = -1;
    static constexpr std::chrono::milliseconds kRequestTimeLimit{10000};
    static constexpr std::size_t kRequestsKept = 100;

    explicit Server(Options options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Loads the state file and starts serving on its own threads. Throws
    // std::runtime_error when the address cannot be bound, when only one of
    // the TLS files is given or when they do not load.
    void start();
    // Ends every connection, wakes delayed replies and waits for the threads.
    void stop();

    std::uint16_t port() const;
    std::string endpoint() const;  // "127.0.0.1:PORT"
    std::string url() const;       // "http://127.0.0.1:PORT/", "https://..." with TLS

    // Fault switches, for `uploads` requests or until cleared; any thread.
    // The request is read, then answered with this HTTP status and no reply line.
    void setHttpStatus(int status, int uploads = kUntilCleared);
    // The request is read, then the connection is closed without an answer.
    void setDrop(int uploads = kUntilCleared);
    // The request is read, then answered (HTTP 200) with this reply line
    // instead of being judged, as a server refusing it for its own reasons
    // ("ERR;0", "ERR;99"); nothing is accepted.
    void setReply(std::string reply, int uploads = kUntilCleared);
    // Every answer is held back this long (a stop ends the wait).
    void setDelay(std::chrono::milliseconds delay);
    void clearFaults();

    // The last accepted Z of a serial, nothing when it has none.
    std::optional<int> lastZ(const std::string& serial) const;
    void setLastZ(const std::string& serial, int z);
    // The S files of a serial accepted since start, in order.
    std::vector<AcceptedDay> accepted(const std::string& serial) const;
    // The last kRequestsKept requests, oldest first.
    std::vector<Upload> uploads() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace seal::gsissim
