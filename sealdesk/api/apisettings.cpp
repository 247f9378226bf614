/*
 * Reads the [Api] section. Each address setting is trimmed, an empty one means unset, and any
 * other value must parse as HOST:PORT or start-up fails with a ConfigurationFault that names the
 * setting. ParseListenAddress splits at the last colon, so the port is always the text after the
 * final colon. The certificate and the key are read as plain paths and must be set as a pair.
 */
#include "sealdesk/api/apisettings.h"

#include <charconv>

#include "common/blanks.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/startcheck.h"

namespace seal::api {
namespace {

// The longest DNS name; longer hosts are refused.
constexpr std::size_t kLongestHost = 253;

std::optional<TListenAddress> readAddress(const std::string& home, const char* key) {
    const std::string text(TrimBlanks(station::ReadConfigValue(home, "Api", key).value_or("")));
    if (text.empty()) {
        return std::nullopt;
    }
    auto address = ParseListenAddress(text);
    if (!address) {
        throw station::ConfigurationFault("[Api] " + std::string(key) + " \"" + text +
                                          "\" is not an address to listen on (HOST:PORT)");
    }
    return address;
}

}  // namespace

std::optional<TListenAddress> ParseListenAddress(std::string_view text) {
    const auto colon = text.rfind(':');
    // A colon at 0 means an empty host: ":8787" fails, while "localhost:" fails later because
    // from_chars reads no digits.
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    // Brackets are stripped, so "[::1]:8787" gives host "::1"; "[]" is refused by the size check.
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') {
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    }
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535 ||
        host.size() > kLongestHost || host.find_first_of(" \t/\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    return TListenAddress{std::string(host), port};
}

TApiSettings ReadApiSettings(const std::string& home) {
    TApiSettings settings;
    settings.listen = readAddress(home, "Listen");
    settings.metricsListen = readAddress(home, "MetricsListen");
    settings.certificate = std::string(TrimBlanks(station::ReadConfigValue(home, "Api", "Certificate").value_or("")));
    settings.privateKey = std::string(TrimBlanks(station::ReadConfigValue(home, "Api", "PrivateKey").value_or("")));
    // One of the two without the other is a fault, not a fallback to plain HTTP.
    if (settings.certificate.empty() != settings.privateKey.empty()) {
        throw station::ConfigurationFault("[Api] Certificate and PrivateKey are set together or not at all");
    }
    return settings;
}

}  // namespace seal::api
