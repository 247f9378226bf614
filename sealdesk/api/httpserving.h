#pragma once

// One HTTP server bound to its address and serving on a thread of its own
// until it is destroyed; the API and its metrics-only address each have one.

#include <memory>
#include <string>
#include <thread>

#include "sealdesk/api/apisettings.h"

namespace httplib {
class Server;
}

namespace seal::api {

class HttpServing {
public:
    // Binds the server (routes set) and starts it; throws ConfigurationFault
    // naming the setting when the address cannot be bound. what names the
    // server in the log line that says where it serves.
    HttpServing(std::unique_ptr<httplib::Server> server, const TListenAddress& address, const std::string& setting,
                const std::string& what);
    // Stops serving and waits for the requests in progress.
    ~HttpServing();
    HttpServing(const HttpServing&) = delete;
    HttpServing& operator=(const HttpServing&) = delete;

    // The port bound (the system's pick when the setting asked for 0).
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace seal::api
