// The invoice road of a running headless station against simulated ESDs on
// 127.0.0.1 without latency, beside the library's GetSignEx with filing (the
// same document signed and filed with no station around it):
//   - StationLatency: 1,000 invoices dropped one at a time, each waited for;
//     p50 and p99 of drop-to-answer in milliseconds (goals: 15 and 50);
//   - StationBurst: 1,000 invoices dropped at once; invoices per second until
//     the last answer (goal: at least 90 % of GetSignExWithFiling's rate).
// Both with one ESD and with two. A fresh station and fresh ESDs per run, so
// no ESD comes near its daily limit.
//
//   station_bench --benchmark_filter='Station|GetSignEx'

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/benchdocument.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/documents/documentroad.h"
#include "tests/sealdesk/stationtestkit.h"

namespace seal::station {
namespace {

using Millis = std::chrono::duration<double, std::milli>;
using Clock = std::chrono::steady_clock;

constexpr int kInvoices = 1000;
constexpr auto kAnswerPoll = std::chrono::microseconds(100);
constexpr auto kGiveUp = std::chrono::seconds(60);

// The E data as a business program writes it: the 17 fields behind the marker.
const std::string kInvoiceEData =
    "123456789;987654321;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";

std::string freshFolder(const std::string& what) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "/tmp/sealbench-%s-XXXXXX", what.c_str());
    return std::string(::mkdtemp(pattern)) + "/";
}

// A started station with its document road over its own simulated ESDs.
class StationRig {
public:
    explicit StationRig(int esdCount) : home_(freshFolder("station")) {
        std::vector<TCommInfoRec> rows;
        for (int i = 0; i < esdCount; ++i) {
            const std::string serial = test::FreshSerial();
            esds_.push_back(test::StartEsd(serial));
            rows.push_back(test::EsdRow(serial, esds_.back()->port()));
        }
        test::PrepareHome(home_, rows);
        {
            TDataMod data(home_);
            data.InsertRuleRow("TxtDocType", {{"DocType", "invoice"},
                                              {"eTypeCap", "Split string"},
                                              {"eStr", "#E#"},
                                              {"cpSrc", "CP1253"}});
        }
        station_ = std::make_unique<Station>(StationOptions{.home = home_, .view = &view_});
        road_ = std::make_unique<DocumentRoad>(*station_);
        station_->setDocumentHooks(road_->Hooks());
        station_->start();
        config_ = station_->config();
    }
    ~StationRig() {
        station_->shutdown();
        road_.reset();
        station_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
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
};

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void StationLatency(benchmark::State& state) {
    for (auto _ : state) {
        StationRig rig(static_cast<int>(state.range(0)));
        std::vector<double> latencies;
        latencies.reserve(kInvoices);
        for (int i = 1; i <= kInvoices; ++i) {
            const auto begin = Clock::now();
            rig.drop(i);
            if (!rig.takeAnswer(i)) {
                state.SkipWithError("an invoice was not signed");
                return;
            }
            latencies.push_back(Millis(Clock::now() - begin).count());
        }
        double total = 0;
        for (const double ms : latencies) {
            total += ms;
        }
        state.SetIterationTime(total / 1000.0);
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        state.counters["max_ms"] = percentile(latencies, 1.0);
    }
}
BENCHMARK(StationLatency)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void StationBurst(benchmark::State& state) {
    for (auto _ : state) {
        StationRig rig(static_cast<int>(state.range(0)));
        const auto begin = Clock::now();
        for (int i = 1; i <= kInvoices; ++i) {
            rig.drop(i);
        }
        for (int i = 1; i <= kInvoices; ++i) {
            if (!rig.takeAnswer(i)) {
                state.SkipWithError("an invoice was not signed");
                return;
            }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.SetIterationTime(seconds);
        state.counters["invoices_per_s"] = kInvoices / seconds;
        if (rig.signedDocuments() != kInvoices) {
            state.SkipWithError("the ESDs signed another number of documents");
        }
    }
}
BENCHMARK(StationBurst)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The library alone: one document signed and filed (A, B, E and their backup)
// per call, what the station's road does around the same signature.
void GetSignExWithFiling(benchmark::State& state) {
    const std::string serial = test::FreshSerial();
    const auto esd = test::StartEsd(serial);
    const std::string folder = freshFolder("signex");
    const std::string document = folder + "invoice.txt";
    writeFileReplacing(document, bench::DocumentBody() + '\x1D' + kInvoiceEData);
    std::filesystem::create_directories(folder + "abc");
    std::filesystem::create_directories(folder + "backup");
    SetCommParam(serial.c_str(), "127.0.0.1", esd->port(), std::string(64, 'A').c_str(), 0);
    SetSignParam((folder + "abc").c_str(), (folder + "backup").c_str(), "");
    char output[SEALAPI_SIGN_BUFFER];
    for (auto _ : state) {
        output[0] = '\0';
        if (GetSignEx(serial.c_str(), document.c_str(), "1D", 0, output) != 0) {
            state.SkipWithError("GetSignEx failed");
            break;
        }
    }
    state.counters["invoices_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(GetSignExWithFiling)->Iterations(kInvoices)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace seal::station

BENCHMARK_MAIN();
