/*
 * Puts GET /metrics on a server; each scrape builds the exposition afresh through
 * PrometheusMetrics.
 */
#include "sealdesk/api/metricsroute.h"

#include <httplib.h>

#include "sealdesk/api/prometheusmetrics.h"

namespace seal::api {

void RouteMetrics(httplib::Server& server, station::Station& station) {
    // The handler keeps a reference to the station, so the station must outlive the server's
    // handling of requests.
    server.Get("/metrics", [&station](const httplib::Request&, httplib::Response& response) {
        response.set_content(PrometheusMetrics(station), kPrometheusContentType);
    });
}

}  // namespace seal::api
