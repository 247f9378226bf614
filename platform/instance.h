#pragma once

// One station per home. The first station of a home claims a local socket
// named after the home's real path; a second start finds it taken and hands
// its request ("show", "reload") to the first instead of starting. The claim
// dies with the process, so a station killed by a power cut or SIGKILL never
// leaves a stale lock behind.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace seal {

// What the holder of a home answers: a station, or a command-line job that
// holds the home only while it runs.
inline constexpr const char* kStationReply = "ok";
inline constexpr const char* kJobReply = "job";

class InstanceClaim {
public:
    // Returns what the request asks to be told (lines sent after the reply
    // line), usually nothing.
    using RequestHandler = std::function<std::string(const std::string& request)>;

    // Claims the home; nothing when another process holds it. Each request a
    // later process sends is handed to onRequest on the claim's own thread
    // and answered with the reply line, which tells the sender who holds the
    // home, followed by what onRequest returned.
    static std::unique_ptr<InstanceClaim> claim(const std::string& home, RequestHandler onRequest,
                                                std::string reply = kStationReply);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

private:
    InstanceClaim(int listener, RequestHandler onRequest, std::string reply);
    void serve(const std::stop_token& stop);

    int listener_;
    RequestHandler onRequest_;
    const std::string reply_;
    std::jthread thread_;
};

// Sends one request line to the process holding the home and waits until it
// has taken it; its reply line (kStationReply, kJobReply). Nothing when no
// process holds the home.
std::optional<std::string> sendInstanceRequest(const std::string& home, const std::string& request);

// What the holder of the home answered a request that asks for something:
// its reply line and the text after it.
struct InstanceAnswer {
    std::string reply;
    std::string text;
};
// As sendInstanceRequest, reading the whole answer (at most 1 MiB).
std::optional<InstanceAnswer> askInstance(const std::string& home, const std::string& request);

}  // namespace seal
