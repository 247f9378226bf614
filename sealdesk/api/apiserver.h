#pragma once

// The station's local HTTP API (cpp-httplib): documents signed exactly once
// per idempotency key, the station's state, and its metrics. It runs beside
// the road on threads of its own; a request that waits for a signature holds
// one of them and never a lock the others need, so /v1/health and /metrics
// answer while signing requests wait.

#include <memory>
#include <optional>
#include <string>

#include "sealdesk/api/apisettings.h"
#include "sealdesk/api/httpserving.h"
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
    // Binds the addresses (Listen, and MetricsListen when set) and starts
    // serving; throws ConfigurationFault when an address cannot be bound or
    // the certificate and key do not load.
    ApiServer(station::Station& station, const TApiSettings& settings);
    // Stops serving and waits for the requests in progress.
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // The ports served on (the ones bound when a setting asked for 0);
    // metricsPort 0 without MetricsListen.
    int port() const;
    int metricsPort() const;

private:
    void route(httplib::Server& server);
    // The answer when it is in; else 202 with the document's URL.
    void answerOf(httplib::Response& response, const std::string& key, const std::optional<TApiKeyRow>& row);

    station::Station& station_;
    // The desk outlives the servers: a request in progress still uses it.
    std::unique_ptr<DocumentDesk> desk_;
    std::unique_ptr<HttpServing> api_;
    std::unique_ptr<HttpServing> metrics_;
};

// The API of the settings, when [Api] Listen is set; none otherwise.
std::unique_ptr<ApiServer> StartApiServer(station::Station& station);

}  // namespace seal::api
