#pragma once

// The API's settings, section [Api] of sealdesk.ini:
//   Listen=127.0.0.1:8787   where it serves (empty, the default: no API;
//                           port 0: one the system picks, logged)
//   Certificate=, PrivateKey=  PEM files; both set: HTTPS
//   MetricsListen=          a second address serving only /metrics, without
//                           the token (for a Prometheus that has none)

#include <optional>
#include <string>
#include <string_view>

namespace seal::api {

struct TListenAddress {
    std::string host;
    int port = 0;
};

struct TApiSettings {
    std::optional<TListenAddress> listen;
    std::optional<TListenAddress> metricsListen;
    std::string certificate;
    std::string privateKey;
};

// "HOST:PORT" (an IPv6 host in brackets); none when it is not one.
std::optional<TListenAddress> ParseListenAddress(std::string_view text);

// The settings; a Listen or MetricsListen that does not read is a
// configuration fault (thrown as ConfigurationFault, naming the setting).
TApiSettings ReadApiSettings(const std::string& home);

}  // namespace seal::api
