#pragma once

// Bounds the time a client may take to send its request: a connection whose
// request is not read whole within the limit is shut down, so that clients
// trickling header lines or a body cannot keep the server's threads for ever.
// The time a handler takes to answer (a held-back answer) does not count;
// on a kept-alive connection the time runs again from the last answer.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/clock.h"

namespace seal::gsissim {

class RequestTimer {
public:
    // Looks at the connections every `interval` of real time; the limit runs on `clock`.
    RequestTimer(Clock& clock, std::chrono::milliseconds limit, std::function<void(std::string_view)> log,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~RequestTimer();
    RequestTimer(const RequestTimer&) = delete;
    RequestTimer& operator=(const RequestTimer&) = delete;

    // Starts watching the connections on the server's local port.
    void start(int localPort);
    void stop();

    // The request from this peer was read whole; its time stops until answered.
    void answering(int remotePort);
    void answered(int remotePort);

private:
    struct Watched {
        int fd = -1;
        std::chrono::steady_clock::time_point since;
        bool answering = false;
    };

    void run(int localPort);
    void checkOnce(int localPort);

    Clock& clock_;
    const std::chrono::milliseconds limit_;
    const std::chrono::milliseconds interval_;
    std::function<void(std::string_view)> log_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<int, Watched> byRemotePort_;
    std::thread thread_;
};

}  // namespace seal::gsissim
