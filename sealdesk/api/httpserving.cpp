#include "sealdesk/api/httpserving.h"

#include <httplib.h>

#include <chrono>

#include "common/pubfunc.h"
#include "sealdesk/core/startcheck.h"

namespace seal::api {
namespace {

constexpr int kLongestStartMs = 5000;

}  // namespace

HttpServing::HttpServing(std::unique_ptr<httplib::Server> server, const TListenAddress& address,
                         const std::string& setting, const std::string& what)
    : server_(std::move(server)) {
    port_ = address.port == 0 ? server_->bind_to_any_port(address.host) : address.port;
    if (port_ <= 0 || (address.port != 0 && !server_->bind_to_port(address.host, address.port))) {
        throw station::ConfigurationFault("[Api] " + setting + " " + address.host + ":" + std::to_string(address.port) +
                                          " cannot be bound (in use, or not an address of this machine)");
    }
    LogLine(what + " serves on " + address.host + ":" + std::to_string(port_));
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop that comes before the server runs would not reach it, and the
    // thread would serve on after its server's end.
    for (int wait = 0; wait < kLongestStartMs && !server_->is_running(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HttpServing::~HttpServing() {
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace seal::api
