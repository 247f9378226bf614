// The invoice road of a running headless station against simulated ESDs on
// 127.0.0.1, beside the library's GetSignEx with filing (the same document
// signed and filed with no station around it). Every case runs in this one
// program and keeps its files under /tmp, so the road and the bare call share
// a disk; each case has a fresh station and fresh ESDs, so no ESD comes near
// its daily limit. Two loads: no_latency, and esd_40ms, where every ESD holds
// back each reply 40 ms, as on a slow line, so that what the road does around
// the device, and how it spreads over several, shows against the device's time.
//   - GetSignExWithFiling: documents signed and filed one at a time by the
//     library alone on a fresh ESD; p50 and p99 per call in milliseconds and
//     invoices per second. no_latency: 1,000; esd_40ms: 40.
//   - StationLatency: invoices dropped one at a time, each waited for; p50,
//     p99 and max of drop-to-answer in milliseconds, and p50_vs_bare, the
//     road's p50 over GetSignExWithFiling's of the same load in this run.
//       no_latency/1, /2 (ESDs): 1,000 invoices; goals p50 15 ms, p99 50 ms.
//       esd_40ms/1: 40 invoices; goal p50_vs_bare <= 1.15.
//   - StationBurst: invoices dropped at once; invoices per second until the
//     last answer, and vs_1_esd, that rate over the same load's on one ESD in
//     this run.
//       no_latency/1, /2: 1,000 invoices; goal at least 90 % of
//         GetSignExWithFiling's rate.
//       esd_40ms/1, /2, /4: 96 invoices; goals vs_1_esd >= 1.8 with 2 ESDs,
//         >= 3.4 with 4.
//   - HttpLatency: the same invoices posted one at a time to the station's
//     HTTP API (POST /v1/documents, each under its own idempotency key) over
//     one keep-alive client, each answer waited for; p50, p99 and max in
//     milliseconds, and p50_vs_folder, the p50 over StationLatency's of the
//     same load and ESDs in this run. Goal: p50_vs_folder <= 1.1.
//   - HttpBurst: the invoices posted by 16 streams at once, each a keep-alive
//     client of its own sending its share one after the other; invoices per
//     second until the last answer, and vs_folder, that rate over
//     StationBurst's of the same load and ESDs in this run.
//   - HealthWhileSigning: GET /v1/health on a fresh connection each time,
//     while 50 signing requests wait on an ESD that answers after 500 ms;
//     p50 and max in milliseconds, and still_waiting, how many of the 50 were
//     not yet signed when the last health answer came. Goal: max under 100 ms.
// The station serves its API in every case, the folder road's too, as a
// station with both doors open does.
// The goals are printed here, not asserted: the figures are for reading. A
// ratio shows only when the case it is held against ran earlier in the run.
//
//   station_bench                                (every case, a few minutes)
//   station_bench --benchmark_filter=esd_40ms    (the slow-line cases only)
//   station_bench --benchmark_filter='Station|Http'   (the folder road beside HTTP)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bench/benchdocument.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/api/apiserver.h"
#include "sealdesk/api/apitoken.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/documentroad.h"
#include "tests/sealdesk/stationtestkit.h"

namespace seal::station {
namespace {

using Millis = std::chrono::duration<double, std::milli>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kAnswerPoll = std::chrono::microseconds(100);
constexpr auto kGiveUp = std::chrono::seconds(60);

// The E data as a business program writes it: the 17 fields behind the marker.
const std::string kInvoiceEData =
    "123456789;987654321;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";
// The same invoice as the API's body: the text already split from its E data.
const std::string kInvoiceJson = nlohmann::json{{"text", bench::DocumentBody()}, {"eData", kInvoiceEData}}.dump();

// What a case sends: how long each ESD holds back its replies, and how many invoices.
struct Load {
    milliseconds latency;
    int invoices;
};
constexpr Load kNoLatency{milliseconds{0}, 1000};
constexpr Load kSlowEsdOneByOne{milliseconds{40}, 40};
constexpr Load kSlowEsdBurst{milliseconds{40}, 96};

// The point-of-sale streams of an HTTP burst, each one keep-alive client:
// more than the road's workers, so that it always has a document waiting.
constexpr int kHttpStreams = 16;
// The signing requests that wait while the health route is timed, on an ESD
// slow enough that none of them is answered meanwhile.
constexpr int kWaitingRequests = 50;
constexpr milliseconds kSlowEsdLatency{500};
constexpr int kHealthSamples = 50;
constexpr int kPostAttempts = 5;

std::string freshFolder(const std::string& what) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "/tmp/sealbench-%s-XXXXXX", what.c_str());
    return std::string(::mkdtemp(pattern)) + "/";
}

void removeFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A started station with its document road over its own simulated ESDs.
class StationRig {
public:
    StationRig(int esdCount, milliseconds latency) : home_(freshFolder("station")) {
        std::vector<TCommInfoRec> rows;
        for (int i = 0; i < esdCount; ++i) {
            const std::string serial = test::FreshSerial();
            esds_.push_back(test::StartEsd(serial, latency));
            rows.push_back(test::EsdRow(serial, esds_.back()->port()));
        }
        test::PrepareHome(home_, rows);
        test::AddInvoiceRule(home_);
        station_ = std::make_unique<Station>(StationOptions{.home = home_, .view = &view_});
        road_ = std::make_unique<DocumentRoad>(*station_);
        station_->start();
        config_ = station_->config();
        token_ = api::EnsureApiToken(home_, false).value_or("");
        api::TApiSettings settings;
        settings.listen = api::TListenAddress{"127.0.0.1", 0};
        api_ = std::make_unique<api::ApiServer>(*station_, settings);
    }
    ~StationRig() {
        api_.reset();
        station_->shutdown();
        road_.reset();
        station_.reset();
        removeFolder(home_);
    }

    // Invoice first, command last, each written whole under its final name.
    void drop(int number) const {
        const std::string id = std::to_string(number) + ".txt";
        writeFileReplacing(config_.RequestFile + "Invoice" + id, bench::DocumentBody() + "#E#" + kInvoiceEData);
        writeFileReplacing(config_.RequestFile + "Command" + id, "I\r\n");
    }
    std::string answerPath(int number) const { return config_.AnswerFile + "Answer" + std::to_string(number) + ".txt"; }

    // The business program's side: waits for the answer, reads it, deletes it.
    bool takeAnswer(int number) const {
        const std::string path = answerPath(number);
        const auto deadline = Clock::now() + kGiveUp;
        while (!std::filesystem::exists(path)) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(kAnswerPoll);
        }
        const bool signedOk = readFileBytes(path).value_or("").starts_with("0\r\n");
        std::filesystem::remove(path);
        return signedOk;
    }

    // A client of the API as a point-of-sale stream holds it: one connection
    // kept alive, with the token.
    std::unique_ptr<httplib::Client> apiClient() const {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", api_->port());
        client->set_keep_alive(true);
        client->set_bearer_token_auth(token_.c_str());
        client->set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(kGiveUp).count(), 0);
        return client;
    }
    int apiPort() const { return api_->port(); }

    // Waits until the API has entered the keys of invoices 1 to count; false
    // when one is still unknown after kGiveUp.
    bool awaitKeys(int count) const {
        const auto client = apiClient();
        const auto deadline = Clock::now() + kGiveUp;
        for (int number = 1; number <= count; ++number) {
            const std::string path = "/v1/documents/invoice-" + std::to_string(number);
            for (;;) {
                const auto result = client->Get(path);
                if (result && result->status != 404) {
                    break;
                }
                if (Clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return true;
    }

    // The invoice posted under its own key, its answer waited for; true when
    // it was signed. A request whose connection fails is asked again with the
    // key, as a point-of-sale program does (the key makes that safe), and
    // counted in retried: the server's listen queue holds 5 connections, so
    // some of many opened at once are reset.
    static bool post(httplib::Client& client, int number, std::atomic<int>& retried,
                     const httplib::Headers& prefer = {}) {
        httplib::Headers headers = prefer;
        headers.emplace("Idempotency-Key", "invoice-" + std::to_string(number));
        for (int attempt = 0; attempt < kPostAttempts; ++attempt) {
            const auto result = client.Post("/v1/documents", headers, kInvoiceJson, "application/json");
            if (!result) {
                ++retried;
                continue;
            }
            if (result->status != 200) {
                return false;
            }
            const auto answer = nlohmann::json::parse(result->body, nullptr, false);
            return answer.is_object() && answer.value("signed", false);
        }
        return false;
    }

    std::size_t signedDocuments() const {
        std::size_t count = 0;
        for (const auto& esd : esds_) {
            count += esd->signedDocuments().size();
        }
        return count;
    }

private:
    std::string home_;
    std::vector<std::unique_ptr<esdsim::Simulator>> esds_;
    HeadlessView view_{HeadlessAnswers{}, nullptr};
    std::unique_ptr<Station> station_;
    std::unique_ptr<DocumentRoad> road_;
    TConfigRec config_;
    std::string token_;
    std::unique_ptr<api::ApiServer> api_;
};

// The library alone on a fresh ESD of its own: one document signed and filed
// (A, B, E and their backup) per call, what the station's road does around the
// same signature.
class BareSigner {
public:
    explicit BareSigner(milliseconds latency)
        : serial_(test::FreshSerial()), esd_(test::StartEsd(serial_, latency)), folder_(freshFolder("signex")) {
        writeFileReplacing(document(), bench::DocumentBody() + '\x1D' + kInvoiceEData);
        std::filesystem::create_directories(folder_ + "abc");
        std::filesystem::create_directories(folder_ + "backup");
        SetCommParam(serial_.c_str(), "127.0.0.1", esd_->port(), std::string(64, 'A').c_str(), 0);
        SetSignParam((folder_ + "abc").c_str(), (folder_ + "backup").c_str(), "");
    }
    ~BareSigner() { removeFolder(folder_); }

    bool sign() const {
        char output[SEALAPI_SIGN_BUFFER];
        output[0] = '\0';
        return GetSignEx(serial_.c_str(), document().c_str(), "1D", 0, output) == 0;
    }

private:
    std::string document() const { return folder_ + "invoice.txt"; }

    std::string serial_;
    std::unique_ptr<esdsim::Simulator> esd_;
    std::string folder_;
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

double sum(const std::vector<double>& values) {
    double total = 0;
    for (const double value : values) {
        total += value;
    }
    return total;
}

// Milliseconds of each of load.invoices calls of once, one after the other;
// empty when one failed.
template <class Once>
std::vector<double> timeEach(const Load& load, Once once) {
    std::vector<double> latencies;
    latencies.reserve(static_cast<std::size_t>(load.invoices));
    for (int i = 1; i <= load.invoices; ++i) {
        const auto begin = Clock::now();
        if (!once(i)) {
            return {};
        }
        latencies.push_back(Millis(Clock::now() - begin).count());
    }
    return latencies;
}

// Figures of earlier cases in this run that later ones are held against, per load.
using LoadKey = std::pair<milliseconds, int>;
LoadKey keyOf(const Load& load) { return {load.latency, load.invoices}; }
std::map<LoadKey, double> bareP50s;     // GetSignExWithFiling's p50
std::map<LoadKey, double> oneEsdRates;  // StationBurst's rate on one ESD
// The folder road's figures per load and number of ESDs, which HTTP's are held against.
using RigKey = std::pair<LoadKey, int>;
std::map<RigKey, double> folderP50s;   // StationLatency's p50
std::map<RigKey, double> folderRates;  // StationBurst's rate

// Registered first: the road's cases below compare with its p50.
// Every case runs once, timed by the case itself, in milliseconds.
void OnceTimedByHand(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The iteration's time and the latency counters of one run; its p50.
double ReportLatencies(benchmark::State& state, const std::vector<double>& latencies) {
    state.SetIterationTime(sum(latencies) / 1000.0);
    const double p50 = percentile(latencies, 0.50);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["max_ms"] = percentile(latencies, 1.0);
    return p50;
}

void GetSignExWithFiling(benchmark::State& state, Load load) {
    for (auto _ : state) {
        const BareSigner bare(load.latency);
        const std::vector<double> latencies = timeEach(load, [&](int) { return bare.sign(); });
        if (latencies.empty()) {
            state.SkipWithError("GetSignEx failed");
            return;
        }
        bareP50s[keyOf(load)] = ReportLatencies(state, latencies);
        state.counters["invoices_per_s"] = 1000.0 * load.invoices / sum(latencies);
    }
}
BENCHMARK_CAPTURE(GetSignExWithFiling, no_latency, kNoLatency)
    ->Apply(OnceTimedByHand);
BENCHMARK_CAPTURE(GetSignExWithFiling, esd_40ms, kSlowEsdOneByOne)
    ->Apply(OnceTimedByHand);

void StationLatency(benchmark::State& state, Load load) {
    const int esdCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const StationRig rig(esdCount, load.latency);
        const std::vector<double> latencies = timeEach(load, [&](int number) {
            rig.drop(number);
            return rig.takeAnswer(number);
        });
        if (latencies.empty()) {
            state.SkipWithError("an invoice was not signed");
            return;
        }
        const double p50 = ReportLatencies(state, latencies);
        folderP50s[{keyOf(load), esdCount}] = p50;
        if (const auto bare = bareP50s.find(keyOf(load)); bare != bareP50s.end()) {
            state.counters["p50_vs_bare"] = p50 / bare->second;
        }
    }
}
BENCHMARK_CAPTURE(StationLatency, no_latency, kNoLatency)
    ->Arg(1)
    ->Arg(2)
    ->Apply(OnceTimedByHand);
BENCHMARK_CAPTURE(StationLatency, esd_40ms, kSlowEsdOneByOne)
    ->Arg(1)
    ->Apply(OnceTimedByHand);

// Registered after StationLatency, whose p50 of the same load and ESDs it is held against.
void HttpLatency(benchmark::State& state, Load load) {
    const int esdCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const StationRig rig(esdCount, load.latency);
        const auto client = rig.apiClient();
        std::atomic<int> retried{0};
        const std::vector<double> latencies =
            timeEach(load, [&](int number) { return StationRig::post(*client, number, retried); });
        if (latencies.empty()) {
            state.SkipWithError("an invoice was not signed");
            return;
        }
        const double p50 = ReportLatencies(state, latencies);
        state.counters["retried"] = retried.load();
        if (const auto folder = folderP50s.find({keyOf(load), esdCount}); folder != folderP50s.end()) {
            state.counters["p50_vs_folder"] = p50 / folder->second;
        }
    }
}
BENCHMARK_CAPTURE(HttpLatency, no_latency, kNoLatency)
    ->Arg(1)
    ->Arg(2)
    ->Apply(OnceTimedByHand);
BENCHMARK_CAPTURE(HttpLatency, esd_40ms, kSlowEsdOneByOne)
    ->Arg(1)
    ->Apply(OnceTimedByHand);

void StationBurst(benchmark::State& state, Load load) {
    const int esdCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const StationRig rig(esdCount, load.latency);
        const auto begin = Clock::now();
        for (int i = 1; i <= load.invoices; ++i) {
            rig.drop(i);
        }
        for (int i = 1; i <= load.invoices; ++i) {
            if (!rig.takeAnswer(i)) {
                state.SkipWithError("an invoice was not signed");
                return;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(seconds);
        if (rig.signedDocuments() != static_cast<std::size_t>(load.invoices)) {
            state.SkipWithError("the ESDs signed another number of documents");
            return;
        }
        const double rate = load.invoices / seconds;
        folderRates[{keyOf(load), esdCount}] = rate;
        state.counters["invoices_per_s"] = rate;
        if (esdCount == 1) {
            oneEsdRates[keyOf(load)] = rate;
        } else if (const auto one = oneEsdRates.find(keyOf(load)); one != oneEsdRates.end()) {
            state.counters["vs_1_esd"] = rate / one->second;
        }
    }
}
BENCHMARK_CAPTURE(StationBurst, no_latency, kNoLatency)
    ->Arg(1)
    ->Arg(2)
    ->Apply(OnceTimedByHand);
BENCHMARK_CAPTURE(StationBurst, esd_40ms, kSlowEsdBurst)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Apply(OnceTimedByHand);

// Registered after StationBurst, whose rate of the same load and ESDs it is held against.
void HttpBurst(benchmark::State& state, Load load) {
    const int esdCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const StationRig rig(esdCount, load.latency);
        std::atomic<int> failed{0};
        std::atomic<int> retried{0};
        const auto begin = Clock::now();
        {
            std::vector<std::jthread> streams;
            for (int stream = 0; stream < kHttpStreams; ++stream) {
                streams.emplace_back([&, stream] {
                    const auto client = rig.apiClient();
                    for (int number = stream + 1; number <= load.invoices; number += kHttpStreams) {
                        if (!StationRig::post(*client, number, retried)) {
                            ++failed;
                        }
                    }
                });
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(seconds);
        if (failed > 0 || rig.signedDocuments() != static_cast<std::size_t>(load.invoices)) {
            state.SkipWithError("an invoice was not signed, or the ESDs signed another number of documents");
            return;
        }
        const double rate = load.invoices / seconds;
        state.counters["invoices_per_s"] = rate;
        state.counters["retried"] = retried.load();
        if (const auto folder = folderRates.find({keyOf(load), esdCount}); folder != folderRates.end()) {
            state.counters["vs_folder"] = rate / folder->second;
        }
    }
}
BENCHMARK_CAPTURE(HttpBurst, no_latency, kNoLatency)
    ->Arg(1)
    ->Arg(2)
    ->Apply(OnceTimedByHand);
BENCHMARK_CAPTURE(HttpBurst, esd_40ms, kSlowEsdBurst)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Apply(OnceTimedByHand);

void HealthWhileSigning(benchmark::State& state) {
    for (auto _ : state) {
        const StationRig rig(1, kSlowEsdLatency);
        // Longer than the health samples take, so that the requests still wait
        // at the last one; short enough that the rig ends soon after.
        const auto wait = std::chrono::seconds(10);
        const auto posted = Clock::now();
        std::atomic<int> retried{0};
        std::vector<std::jthread> waiting;
        for (int number = 1; number <= kWaitingRequests; ++number) {
            waiting.emplace_back([&rig, &retried, number, wait] {
                const auto client = rig.apiClient();
                StationRig::post(*client, number, retried, {{"Prefer", "wait=" + std::to_string(wait.count())}});
            });
        }
        if (!rig.awaitKeys(kWaitingRequests)) {
            state.SkipWithError("the signing requests did not all arrive");
            return;
        }
        std::vector<double> latencies;
        for (int sample = 0; sample < kHealthSamples; ++sample) {
            httplib::Client client("127.0.0.1", rig.apiPort());
            const auto begin = Clock::now();
            if (!client.Get("/v1/health")) {
                state.SkipWithError("the health route did not answer");
                return;
            }
            latencies.push_back(Millis(Clock::now() - begin).count());
        }
        if (Clock::now() - posted >= wait) {
            state.SkipWithError("the health samples outlasted the signing requests' wait");
            return;
        }
        ReportLatencies(state, latencies);
        state.counters["still_waiting"] = static_cast<double>(kWaitingRequests - rig.signedDocuments());
        state.counters["retried"] = retried.load();
    }
}
BENCHMARK(HealthWhileSigning)->Apply(OnceTimedByHand);

}  // namespace
}  // namespace seal::station

BENCHMARK_MAIN();
