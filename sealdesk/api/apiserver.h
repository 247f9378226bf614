#pragma once

// The station's local HTTP API (cpp-httplib): documents signed exactly once
// per idempotency key, the station's state, and its metrics. It runs beside
// the road on threads of its own; a request that waits for a signature holds
// one of them and never a lock the others need, so /v1/health and /metrics
// answer while signing requests wait.

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sealdesk/api/apisettings.h"
#include "sealdesk/api/idempotencykeys.h"
#include "sealdesk/core/station.h"

namespace httplib {
class Server;
struct Response;
}

namespace seal::api {

class DocumentDesk;

class ApiServer {
public:
    // Binds the addresses and starts serving; throws ConfigurationFault when
    // an address cannot be bound or the certificate and key do not load.
    ApiServer(station::Station& station, const TApiSettings& settings);
    // Stops serving and waits for the requests in progress.
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // The port it serves on (the one bound when the setting asked for 0).
    int port() const { return port_; }

private:
    void route(httplib::Server& server);
    // The answer when it is in; else 202 with the document's URL.
    void answerOf(httplib::Response& response, const std::string& key, const std::optional<TApiKeyRow>& row);

    station::Station& station_;
    std::unique_ptr<DocumentDesk> desk_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

// The API of the settings, when [Api] Listen is set; none otherwise.
std::unique_ptr<ApiServer> StartApiServer(station::Station& station);

}  // namespace seal::api
