#include "sealdesk/api/httpserving.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>

#include "common/pubfunc.h"
#include "sealdesk/core/startcheck.h"

namespace seal::api {
namespace {

constexpr int kLongestStartMs = 5000;
constexpr int kListenQueue = 512;

}  // namespace

HttpServing::HttpServing(std::unique_ptr<httplib::Server> server, const TListenAddress& address,
                         const std::string& setting, const std::string& what)
    : server_(std::move(server)) {
    // The server's own options would let another process bind the same port
    // (SO_REUSEPORT); and the library listens with a queue of 5, which resets
    // most of a burst of point-of-sale connections. The socket is kept to
    // listen again with a longer queue once bound.
    int listening = -1;
    server_->set_socket_options([&listening](socket_t socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listening = socket;
    });
    // A response goes out in more than one write: without this the second
    // waits for the client's delayed acknowledgement (tens of milliseconds).
    server_->set_tcp_nodelay(true);
    port_ = address.port == 0 ? server_->bind_to_any_port(address.host) : address.port;
    if (port_ <= 0 || (address.port != 0 && !server_->bind_to_port(address.host, address.port))) {
        throw station::ConfigurationFault("[Api] " + setting + " " + address.host + ":" + std::to_string(address.port) +
                                          " cannot be bound (in use, or not an address of this machine)");
    }
    if (listening >= 0) {
        ::listen(listening, kListenQueue);  // Linux takes a second listen() as the new queue length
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
