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

class InstanceClaim {
public:
    using RequestHandler = std::function<void(const std::string& request)>;

    // Claims the home; nothing when another process holds it. Each request a
    // later process sends is handed to onRequest on the claim's own thread.
    static std::unique_ptr<InstanceClaim> claim(const std::string& home, RequestHandler onRequest);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim&) = delete;
    InstanceClaim& operator=(const InstanceClaim&) = delete;

private:
    InstanceClaim(int listener, RequestHandler onRequest);
    void serve(const std::stop_token& stop);

    int listener_;
    RequestHandler onRequest_;
    std::jthread thread_;
};

// Sends one request line to the station holding the home and waits until it
// has taken it. False when no station holds the home.
bool sendInstanceRequest(const std::string& home, const std::string& request);

}  // namespace seal
