// Documents signed per second against the simulator on 127.0.0.1, one
// connection per document:
//   - through GetSign of the C ABI, as the station and business programs sign
//     (registry lookup, a client per call, the signature copied out);
//   - through GetSignEx, which also cuts the document, checks its E data and
//     files A, B and E in the record folder and its backup (every file is
//     forced to disk, so this figure follows the disk more than the CPU);
//   - through the bare TCP client, the figure the library's frame adds to.
// The simulated device closes its day with a Z report every few thousand
// documents (outside the timing): it refuses beyond its daily limit.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "devicelink/tcpclient.h"
#include "sealapi/sealapi.h"
#include "bench/benchdocument.h"
#include "tools/esdsim/simulator.h"

namespace seal {
namespace {

using bench::kDocumentsPerDay;
using bench::kEData;
using bench::kSerial;

// The E data of a whole document: the 17 fields a business program writes.
const std::string kDocumentEData = "123456789;987654321;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";

// One simulator and one registration for the whole run: registering costs the
// library's one-second pause, which belongs to no document.
class Rig {
public:
    Rig() : dir_(std::filesystem::temp_directory_path() / ("seal_sealapi_bench_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(dir_ / "abc");
        std::filesystem::create_directories(dir_ / "backup");
        std::ofstream(aPath(), std::ios::binary) << bench::DocumentBody();
        std::ofstream(ePath(), std::ios::binary) << kEData;
        std::ofstream(documentPath(), std::ios::binary) << bench::DocumentBody() << '\x1D' << kDocumentEData;

        esdsim::Options options;
        options.serial = kSerial;
        sim_ = std::make_unique<esdsim::Simulator>(options);
        sim_->start();
        SetCommParam(kSerial.c_str(), "127.0.0.1", sim_->port(), std::string(64, '0').c_str(), 0);
        SetSignParam((dir_ / "abc").c_str(), (dir_ / "backup").c_str(), "");
    }
    ~Rig() {
        sim_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    std::string aPath() const { return (dir_ / "doc_a.txt").string(); }
    std::string ePath() const { return (dir_ / "doc_e.txt").string(); }
    std::string documentPath() const { return (dir_ / "invoice.txt").string(); }
    int port() const { return sim_->port(); }

    // Called before each document; closes the day when it is full.
    void beforeDocument(benchmark::State& state) {
        if (++today_ <= kDocumentsPerDay) {
            return;
        }
        state.PauseTiming();
        TTcpClientClass z("127.0.0.1", port());
        z.EsdSerial = kSerial;
        z.SetConnected(true);
        z.PrintZReport("");
        today_ = 1;
        state.ResumeTiming();
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<esdsim::Simulator> sim_;
    int today_ = 0;
};

Rig& rig() {
    static Rig instance;
    return instance;
}

void countDocuments(benchmark::State& state) {
    state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetSign(benchmark::State& state) {
    Rig& r = rig();
    const std::string a = r.aPath();
    const std::string e = r.ePath();
    char output[SEALAPI_SIGN_BUFFER];
    for (auto _ : state) {
        r.beforeDocument(state);
        output[0] = '\0';
        if (GetSign(kSerial.c_str(), a.c_str(), e.c_str(), 0, output) != 0) {
            state.SkipWithError("GetSign failed");
            break;
        }
        benchmark::DoNotOptimize(output);
    }
    countDocuments(state);
}
BENCHMARK(BM_GetSign)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetSignExWithFiling(benchmark::State& state) {
    Rig& r = rig();
    const std::string document = r.documentPath();
    char output[SEALAPI_SIGN_BUFFER];
    for (auto _ : state) {
        r.beforeDocument(state);
        output[0] = '\0';
        if (GetSignEx(kSerial.c_str(), document.c_str(), "1D", 0, output) != 0) {
            state.SkipWithError("GetSignEx failed");
            break;
        }
    }
    countDocuments(state);
}
BENCHMARK(BM_GetSignExWithFiling)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareTcpClient(benchmark::State& state) {
    Rig& r = rig();
    const std::string a = r.aPath();
    const std::string e = r.ePath();
    for (auto _ : state) {
        r.beforeDocument(state);
        TTcpClientClass client("127.0.0.1", r.port());
        client.EsdSerial = kSerial;
        client.SetConnected(true);
        std::string signature;
        if (!client.Connected() || client.GetSign(false, signature, e, a) != 0) {
            state.SkipWithError("signing over TCP failed");
            break;
        }
        client.SetConnected(false);
    }
    countDocuments(state);
}
BENCHMARK(BM_BareTcpClient)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace seal

BENCHMARK_MAIN();
