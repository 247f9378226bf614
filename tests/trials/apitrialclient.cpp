// apitrialclient: the point-of-sale side of the API trial. It sends documents
// to the station's HTTP API on 127.0.0.1, each under its own idempotency key,
// and drops the connection at random moments before retrying with the key,
// as a program on a bad line does: a read time-out shorter than the signing,
// or a raw connection closed after part of the request or after all of it.
// Each key is tried 1 to 3 times more after its first request, and is then
// asked until it is answered; a request cut off because the station was
// killed meanwhile (the trial script kills and restarts it) is asked again
// too. Every answer a key gets, and at the end its answer fetched again with
// GET, must be the same.
//
//   apitrialclient --port PORT --documents N [--streams S] [--seed SEED] --answers FILE
//
// The bearer token comes on standard input. Document N is "INVOICE N" with N
// as its E data's document number, so that it can be found in the ESD's own
// list. Writes one line "N SIGNATURE DAILY Z" to FILE per key answered
// signed, prints one line "requests R, retries T, dropped D, cut off C,
// differing A, unanswered U, refused F" and exits 1 unless the last three
// are 0.

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/socketio.h"
#include "tools/cli/commandline.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: apitrialclient --port PORT --documents N [--streams S] [--seed SEED] --answers FILE\n"
    "       (the bearer token on standard input)\n";

// Long enough for a key to outlive several kills and restarts of the station.
constexpr auto kKeyDeadline = std::chrono::minutes(3);
// Longer than the station's own wait for a signature (30 s), so that a 202
// comes from the station and not from this side.
constexpr int kAnswerTimeoutSeconds = 60;
constexpr int kMostRetries = 3;

struct Options {
    int port = 0;
    int documents = 0;
    int streams = 8;
    unsigned seed = 1;
    std::string answers;
    std::string token;
};

struct Tally {
    std::atomic<int> requests{0};
    std::atomic<int> retries{0};     // requests beyond each key's first
    std::atomic<int> dropped{0};     // connections this side dropped on purpose
    std::atomic<int> cutOff{0};      // requests that found the station gone
    std::atomic<int> differing{0};   // answers of a key unlike its first
    std::atomic<int> unanswered{0};  // keys without a signed answer
    std::atomic<int> refused{0};     // statuses other than 200 and 202
};

struct Answer {
    json body;
    std::string line;  // "N SIGNATURE DAILY Z"
};

std::string keyOf(int number) { return "trial-" + std::to_string(number); }

std::string bodyOf(int number) {
    const std::string n = std::to_string(number);
    return json{{"text", "INVOICE " + n + "\r\nItem 10,00\r\n"},
                {"eData", "123456789;987654321;;173;A;" + n + ";10,00;0;0;0;0;2,40;0;0;0;12,40;EUR"}}
        .dump();
}

class Stream {
public:
    Stream(const Options& options, Tally& tally, unsigned seed)
        : options_(options), tally_(tally), random_(seed), keepAlive_("127.0.0.1", options.port) {
        prepare(keepAlive_);
        keepAlive_.set_keep_alive(true);
        keepAlive_.set_read_timeout(kAnswerTimeoutSeconds, 0);
    }

    // The document sent, dropped and retried; its answer when it was signed.
    std::optional<Answer> send(int number) {
        const std::string key = keyOf(number);
        const std::string body = bodyOf(number);
        const int retries = pick(1, kMostRetries);
        std::optional<json> first;
        const auto deadline = SteadyClock::now() + kKeyDeadline;
        for (int attempt = 0; attempt <= retries; ++attempt) {
            const bool complete = attempt == retries || (attempt > 0 && pick(0, 1) == 1);
            std::optional<json> answer =
                complete ? askUntilAnswered(key, body, deadline) : drop(key, body, attempt == 0);
            if (answer) {
                keep(first, *answer);
            }
        }
        if (!first || !first->value("signed", false)) {
            tally_.unanswered++;
            std::cerr << key << ": no signed answer" << (first ? ": " + first->dump() : std::string()) << "\n";
            return std::nullopt;
        }
        return Answer{*first, std::to_string(number) + " " + first->value("signature", "") + " " +
                                  first->value("dailyNumber", "") + " " + first->value("z", "")};
    }

    // The key's answer fetched again must be the one it got.
    void check(int number, const Answer& answer) {
        const std::string path = "/v1/documents/" + keyOf(number);
        const auto deadline = SteadyClock::now() + kKeyDeadline;
        while (SteadyClock::now() < deadline) {
            tally_.requests++;
            const auto result = keepAlive_.Get(path);
            if (!result) {
                tally_.cutOff++;
                pause();
                continue;
            }
            if (result->status != 200) {
                refused(keyOf(number), result->status, result->body);
                pause();
                continue;
            }
            if (json::parse(result->body, nullptr, false) != answer.body) {
                tally_.differing++;
                std::cerr << keyOf(number) << ": fetched " << result->body << "\n";
            }
            return;
        }
        tally_.unanswered++;
    }

private:
    void prepare(httplib::Client& client) const {
        client.set_bearer_token_auth(options_.token.c_str());
        client.set_connection_timeout(2, 0);
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    void pause() { std::this_thread::sleep_for(milliseconds(pick(100, 300))); }

    void count(bool firstOfKey) {
        tally_.requests++;
        if (!firstOfKey) {
            tally_.retries++;
        }
    }

    void keep(std::optional<json>& first, const json& answer) {
        if (!first) {
            first = answer;
        } else if (answer != *first) {
            tally_.differing++;
            std::cerr << "answers differ: " << first->dump() << " and " << answer.dump() << "\n";
        }
    }

    void refused(const std::string& key, int status, const std::string& body) {
        tally_.refused++;
        std::cerr << key << ": status " << status << ": " << body << "\n";
    }

    // What a 200 answer says; none for anything else.
    std::optional<json> answerOf(const std::string& key, const httplib::Result& result) {
        if (!result || result->status == 202) {
            return std::nullopt;
        }
        if (result->status != 200) {
            refused(key, result->status, result->body);
            return std::nullopt;
        }
        json answer = json::parse(result->body, nullptr, false);
        if (!answer.is_object()) {
            refused(key, result->status, result->body);
            return std::nullopt;
        }
        return answer;
    }

    std::optional<json> askUntilAnswered(const std::string& key, const std::string& body,
                                         SteadyClock::time_point deadline) {
        while (SteadyClock::now() < deadline) {
            count(false);
            const auto result = keepAlive_.Post("/v1/documents", {{"Idempotency-Key", key}}, body, "application/json");
            if (!result) {
                tally_.cutOff++;
                pause();
                continue;
            }
            if (auto answer = answerOf(key, result)) {
                return answer;
            }
            if (result->status != 202) {
                pause();
            }
        }
        return std::nullopt;
    }

    // One request whose connection this side drops; the answer when the
    // station was quicker than the drop.
    std::optional<json> drop(const std::string& key, const std::string& body, bool firstOfKey) {
        count(firstOfKey);
        tally_.dropped++;
        switch (pick(0, 2)) {
            case 0: {
                httplib::Client client("127.0.0.1", options_.port);
                prepare(client);
                client.set_read_timeout(0, pick(5, 150) * 1000);
                return answerOf(key, client.Post("/v1/documents", {{"Idempotency-Key", key}}, body, "application/json"));
            }
            case 1:
                sendRaw(key, body, false);
                return std::nullopt;
            default:
                sendRaw(key, body, true);
                return std::nullopt;
        }
    }

    // The request over a connection of its own, closed after a random part of
    // it, or after all of it and a random wait.
    void sendRaw(const std::string& key, const std::string& body, bool whole) {
        const std::string request = "POST /v1/documents HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                                    options_.token + "\r\nIdempotency-Key: " + key +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        int fd = -1;
        try {
            fd = seal::test::ConnectLoopback(static_cast<std::uint16_t>(options_.port));
        } catch (const std::runtime_error&) {
            return;  // the station is down: a drop all the same
        }
        const auto length = whole ? request.size() : static_cast<std::size_t>(pick(1, int(request.size()) - 1));
        [[maybe_unused]] const auto sent = ::send(fd, request.data(), length, MSG_NOSIGNAL);
        if (whole) {
            std::this_thread::sleep_for(milliseconds(pick(0, 300)));
        }
        ::close(fd);
    }

    const Options& options_;
    Tally& tally_;
    std::mt19937 random_;
    httplib::Client keepAlive_;
};

std::optional<Options> readOptions(int argc, char** argv) {
    Options options;
    long number = 0;
    for (seal::cli::ArgumentReader args(argc, argv); args.next();) {
        const std::string_view arg = args.arg();
        if (arg == "--port" && args.number(number) && number > 0 && number < 65536) {
            options.port = static_cast<int>(number);
        } else if (arg == "--documents" && args.number(number) && number > 0) {
            options.documents = static_cast<int>(number);
        } else if (arg == "--streams" && args.number(number) && number > 0) {
            options.streams = static_cast<int>(number);
        } else if (arg == "--seed" && args.number(number)) {
            options.seed = static_cast<unsigned>(number);
        } else if (arg == "--answers") {
            options.answers = args.value().value_or("");
        } else {
            return std::nullopt;
        }
    }
    std::getline(std::cin, options.token);
    if (options.port == 0 || options.documents == 0 || options.answers.empty() || options.token.empty()) {
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = readOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    Tally tally;
    // Slot N-1 is written by the one stream that sends document N.
    std::vector<std::optional<Answer>> answers(static_cast<std::size_t>(options->documents));
    {
        std::vector<std::jthread> streams;
        for (int s = 0; s < options->streams; ++s) {
            streams.emplace_back([&, s] {
                Stream stream(*options, tally, options->seed + static_cast<unsigned>(s));
                for (int number = s + 1; number <= options->documents; number += options->streams) {
                    answers[static_cast<std::size_t>(number - 1)] = stream.send(number);
                }
                for (int number = s + 1; number <= options->documents; number += options->streams) {
                    if (const auto& answer = answers[static_cast<std::size_t>(number - 1)]) {
                        stream.check(number, *answer);
                    }
                }
            });
        }
    }
    std::ofstream file(options->answers);
    for (const auto& answer : answers) {
        if (answer) {
            file << answer->line << "\n";
        }
    }
    std::cout << "requests " << tally.requests << ", retries " << tally.retries << ", dropped " << tally.dropped
              << ", cut off " << tally.cutOff << ", differing " << tally.differing << ", unanswered "
              << tally.unanswered << ", refused " << tally.refused << "\n";
    return tally.differing == 0 && tally.unanswered == 0 && tally.refused == 0 ? 0 : 1;
}
