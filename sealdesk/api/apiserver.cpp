/*
 * Serves the station's HTTP API with cpp-httplib: the constructor builds a plain or TLS server on
 * a pool of kServerThreads threads, routes it and hands it to HttpServing, and adds a second,
 * token-free server that carries only the metrics when MetricsListen is set. On the main server
 * every request but /v1/health first passes a pre-routing check that rereads the token file and
 * compares the bearer header. Document posts go to the DocumentDesk by idempotency key and wait up
 * to the client's preferred time for the answer. Commands go to RunApiCommand, and status, queue,
 * S reports and health read the station directly.
 */
#include "sealdesk/api/apiserver.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "common/pubfunc.h"
#include "sealdesk/api/apitoken.h"
#include "sealdesk/api/commanddesk.h"
#include "sealdesk/api/documentanswer.h"
#include "sealdesk/api/documentdesk.h"
#include "sealdesk/api/documentrequest.h"
#include "sealdesk/api/httpserving.h"
#include "sealdesk/api/metricsroute.h"
#include "sealdesk/api/publishedstatus.h"
#include "sealdesk/core/startcheck.h"
#include "sealdesk/json/queuedocument.h"
#include "sealdesk/json/queuereport.h"
#include "sealdesk/json/srptdocument.h"

namespace seal::api {
namespace {

using nlohmann::ordered_json;

constexpr const char* kJson = "application/json";
// Wait for document posts when the Prefer header names none.
constexpr std::chrono::seconds kDefaultWait{30};
// A Z is filed and its day sent before its answer: it takes longer.
constexpr std::chrono::seconds kCommandWait{120};
// Cap on any requested wait, so that one request holds a pool thread for at most five minutes.
constexpr std::chrono::seconds kLongestWait{300};
// Matches the "1 to 255" promised in the idempotency-key problem's detail.
constexpr std::size_t kLongestKey = 255;
// Longer than any station runs between starts (a device's last word is kept
// until an error makes the station forget it).
constexpr std::chrono::hours kSinceStart{24 * 365 * 10};
// Enough threads that requests waiting for signatures leave room for the
// others: each waiting request holds one.
constexpr std::size_t kServerThreads = 128;

// Sets status and JSON body together; answers that are not problems go through here, compact
// (indent -1).
void reply(httplib::Response& response, int status, const ordered_json& body) {
    response.status = status;
    // The station's texts went through JsonText and are UTF-8 already; the
    // guard keeps a stray byte from failing the response.
    response.set_content(body.dump(-1, ' ', false, ordered_json::error_handler_t::replace), kJson);
}

// Problems carry their own content type, so a client can tell them from answers without reading
// the body.
void problem(httplib::Response& response, const TApiProblem& problem) {
    response.status = problem.status;
    response.set_content(ProblemJson(problem), kProblemContentType);
}

// How long the client is willing to wait (Prefer: wait=N, respond-async).
std::chrono::seconds preferredWait(const httplib::Request& request, std::chrono::seconds byDefault = kDefaultWait) {
    const std::string prefer = request.get_header_value("Prefer");
    // respond-async wins over any wait= in the same header; a wait of zero puts the deadline at
    // now.
    if (prefer.find("respond-async") != std::string::npos) {
        return std::chrono::seconds(0);
    }
    // Only the first wait= is read; its digits start right after those five characters.
    const auto at = prefer.find("wait=");
    if (at == std::string::npos) {
        return byDefault;
    }
    int seconds = 0;
    const char* first = prefer.data() + at + 5;
    const auto [end, error] = std::from_chars(first, prefer.data() + prefer.size(), seconds);
    // A non-number, an empty value, a negative, or one too big for int falls back to the default;
    // e.g. "wait=abc" gives 30 s (120 s for commands), while "wait=900" is cut to 300 s below.
    if (error != std::errc() || end == first || seconds < 0) {
        return byDefault;
    }
    return std::min(std::chrono::seconds(seconds), kLongestWait);
}

// A key is what a client makes up: printable ASCII, short enough to store.
bool isKey(const std::string& key) {
    // A byte above 0x7e is negative when char is signed and at least 0x7f when unsigned, so it is
    // refused either way; spaces and control bytes fail c > ' '.
    return !key.empty() && key.size() <= kLongestKey &&
           std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The key as a path segment: everything but unreserved characters escaped.
std::string documentUrl(const std::string& key) {
    // Each byte outside letters, digits and -._~ becomes % and two uppercase hexadecimal digits;
    // e.g. key "a/b" gives /v1/documents/a%2Fb.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string url = "/v1/documents/";
    for (const char c : key) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            url += '%';
            url += kDigits[static_cast<unsigned char>(c) >> 4];
            url += kDigits[static_cast<unsigned char>(c) & 0x0f];
        }
    }
    return url;
}

}  // namespace

ApiServer::ApiServer(station::Station& station, const TApiSettings& settings)
    : station_(station), desk_(std::make_unique<DocumentDesk>(station.home(), station.clock())) {
    std::unique_ptr<httplib::Server> server;
    // A certificate selects the TLS server; ReadApiSettings has already required the private key
    // to be set with it.
    if (!settings.certificate.empty()) {
        server = std::make_unique<httplib::SSLServer>(settings.certificate.c_str(), settings.privateKey.c_str());
        // is_valid is false when the PEM pair did not load; the fault names both files.
        if (!server->is_valid()) {
            throw station::ConfigurationFault("[Api] Certificate " + settings.certificate + " and PrivateKey " +
                                              settings.privateKey + " do not load as a PEM certificate and its key");
        }
    } else {
        server = std::make_unique<httplib::Server>();
    }
    // Replaces the library's default pool so that up to kServerThreads requests run at once.
    server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // route sets the pre-routing token check on this server, so the metrics routed after it also
    // need the token here.
    route(*server);
    RouteMetrics(*server, station_);
    // listen is dereferenced without a check: StartApiServer only constructs the server when
    // Listen is set.
    api_ = std::make_unique<HttpServing>(std::move(server), *settings.listen, "Listen",
                                         settings.certificate.empty() ? "The API (HTTP)" : "The API (HTTPS)");
    if (settings.metricsListen) {
        // Only the metrics, without the token: for a Prometheus on an address
        // that only the monitoring network reaches.
        auto metrics = std::make_unique<httplib::Server>();
        RouteMetrics(*metrics, station_);
        metrics_ = std::make_unique<HttpServing>(std::move(metrics), *settings.metricsListen, "MetricsListen",
                                                 "The station's metrics");
    }
}

ApiServer::~ApiServer() = default;

int ApiServer::port() const { return api_->port(); }

int ApiServer::metricsPort() const { return metrics_ ? metrics_->port() : 0; }

void ApiServer::route(httplib::Server& server) {
    // The home is copied into the handler, and the token file is reread on every request, so a
    // replaced token applies to the next request.
    const std::string home = station_.home();
    server.set_pre_routing_handler([home](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/v1/health") {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const auto token = ReadApiToken(home);
        // A missing or malformed token file refuses every request, because ReadApiToken then gives
        // nothing.
        if (!token || !BearerMatches(request.get_header_value("Authorization"), *token)) {
            problem(response, Unauthorized());
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Bodies a little over the limit get the problem document that says so;
    // far over it, the server refuses them unread (413).
    server.set_payload_max_length(4 * kDocumentBodyLimit);

    server.Post("/v1/documents", [this](const httplib::Request& request, httplib::Response& response) {
        // An absent header reads as empty and fails isKey too.
        const std::string key = request.get_header_value("Idempotency-Key");
        if (!isKey(key)) {
            return problem(response, BadRequest("idempotency-key", "An Idempotency-Key header is required",
                                                "1 to 255 printable ASCII characters, the same on every retry"));
        }
        auto read = ReadDocumentRequest(request.body);
        if (auto* failed = std::get_if<TApiProblem>(&read)) {
            return problem(response, *failed);
        }
        const auto& document = std::get<TDocumentRequest>(read);
        // An empty esd skips this check; a named one must equal a configured EsdNo exactly.
        if (!document.esd.empty()) {
            const auto esds = station_.deviceContext().esds;
            if (std::none_of(esds.begin(), esds.end(), [&](const auto& esd) { return esd.EsdNo == document.esd; })) {
                return problem(response, BadRequest("unknown-esd", "No such ESD",
                                                    "\"esd\" names no ESD of this station"));
            }
        }
        // A refused submission returns its problem at once, without waiting.
        auto submitted = desk_->Submit(key, document);
        if (auto* failed = std::get_if<TApiProblem>(&submitted)) {
            return problem(response, *failed);
        }
        // Answered or not, the row goes to answerOf: an answer gives 200, otherwise the client
        // gets 202 with the document's location.
        const auto row = desk_->WaitForAnswer(key, std::chrono::steady_clock::now() + preferredWait(request));
        answerOf(response, key, row);
    });

    server.Get(R"(/v1/documents/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        // The key is taken as the pattern captured it, without isKey; a key no one sent simply
        // finds no row and gets 404.
        const std::string key = request.matches[1];
        const auto row = desk_->Find(key);
        if (!row) {
            return problem(response, NotFound("no document was sent with this idempotency key"));
        }
        answerOf(response, key, row);
    });

    server.Post(R"(/v1/commands/(test|x|z))", [this](const httplib::Request& request, httplib::Response& response) {
        auto read = ReadCommandRequest(request.body);
        if (auto* failed = std::get_if<TApiProblem>(&read)) {
            return problem(response, *failed);
        }
        const std::string esd = std::get<std::string>(read);
        std::vector<std::string> esds;
        for (const auto& configured : station_.deviceContext().esds) {
            // An empty esd in the body means every configured ESD; e.g. with ESDs A and B, "" asks
            // both and "B" asks only B.
            if (esd.empty() || configured.EsdNo == esd) {
                esds.push_back(configured.EsdNo);
            }
        }
        if (esds.empty()) {
            return problem(response, BadRequest("unknown-esd", "No such ESD",
                                                esd.empty() ? "the station has no ESD" : "\"esd\" names no ESD of this station"));
        }
        const std::string name = request.matches[1];
        const char* verb = name == "test" ? "?" : name == "x" ? "X" : "Z";
        // The command text carries esd as the client gave it, while esds only tells RunApiCommand
        // whose answers to wait for.
        const auto outcome = RunApiCommand(station_.home(), verb, esd, esds,
                                           std::chrono::steady_clock::now() + preferredWait(request, kCommandWait));
        // No outcome means the command file could not be written, a fault of the station rather
        // than of the request, hence 500.
        if (!outcome) {
            return problem(response, TApiProblem{500, "not-handed-over", "The command could not be handed to the road",
                                                 "the station's API folder cannot be written; see the station's log"});
        }
        ordered_json answers = ordered_json::array();
        for (const auto& answer : outcome->answers) {
            ordered_json lines = ordered_json::array();
            for (const auto& line : answer.lines) {
                // The device's lines are CP1253 and are converted so that the JSON holds UTF-8.
                lines.push_back(Cp1253ToUtf8(line));
            }
            // code is the answer's first line, or an empty string when the ESD's answer had no
            // lines.
            answers.push_back({{"esd", answer.esdNo}, {"code", lines.empty() ? ordered_json("") : lines[0]},
                               {"lines", std::move(lines)}});
        }
        // 202 when the deadline passed before every ESD answered; answers then holds only those
        // that did.
        reply(response, outcome->complete ? 200 : 202,
              ordered_json{{"command", name}, {"complete", outcome->complete}, {"answers", std::move(answers)}});
    });

    server.Get("/v1/status", [this](const httplib::Request&, httplib::Response& response) {
        reply(response, 200, PublishedStatus(station_));
    });
    server.Get("/v1/queue", [this](const httplib::Request&, httplib::Response& response) {
        reply(response, 200, station::QueueDocument(station::GatherQueueReport(station_.home(), station_.data())));
    });
    server.Get("/v1/reports/s", [this](const httplib::Request& request, httplib::Response& response) {
        reply(response, 200, station::SrptListDocument(station_.data().ListSRpt(request.get_param_value("esd"))));
    });

    server.Get("/v1/health", [this](const httplib::Request&, httplib::Response& response) {
        const auto esds = station_.deviceContext().esds;
        // With no ESD configured, any_of is false and health answers 503.
        const bool answered = std::any_of(esds.begin(), esds.end(), [&](const auto& esd) {
            return station_.device().lastWord(esd.EsdNo, kSinceStart).has_value();
        });
        reply(response, answered ? 200 : 503,
              ordered_json{{"status", answered ? "ok" : "no ESD has answered since the station started"}});
    });
}

void ApiServer::answerOf(httplib::Response& response, const std::string& key, const std::optional<TApiKeyRow>& row) {
    // No row and a row without an answer both give 202; the Location header and the body carry the
    // same URL.
    if (row && row->answer) {
        return reply(response, 200, DocumentAnswer(*row->answer, station_.config().abcFile));
    }
    response.set_header("Location", documentUrl(key));
    reply(response, 202, ordered_json{{"state", "signing"}, {"location", documentUrl(key)}});
}

std::unique_ptr<ApiServer> StartApiServer(station::Station& station) {
    const TApiSettings settings = ReadApiSettings(station.home());
    // Without Listen there is no API at all and the caller gets null; faults in the settings are
    // thrown from ReadApiSettings or the constructor.
    if (!settings.listen) {
        return nullptr;
    }
    return std::make_unique<ApiServer>(station, settings);
}

}  // namespace seal::api
