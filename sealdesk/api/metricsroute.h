#pragma once

// GET /metrics on a server: the station's metrics as Prometheus scrapes them.
// The route asks no token of its own; the server it is put on decides who
// may scrape (the API's server its bearer token, a server of its own on a
// local address none).

namespace httplib {
class Server;
}

namespace seal::station {
class Station;
}

namespace seal::api {

void RouteMetrics(httplib::Server& server, station::Station& station);

}  // namespace seal::api
