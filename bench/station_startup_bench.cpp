// Start-up and shutdown of the headless station with 1 and 10 configured
// ESDs (simulated, in-process, 127.0.0.1), each in a fresh home. The device
// library waits one second in every SetCommParam by design; that wait is
// measured on its own and taken out, so own_ms is what the station itself
// spends: seeding the home, the database, the configuration, the message
// receiver and the shutdown with its log file.
//
//   station_startup_bench --benchmark_filter=StationStartUp

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "sealapi/sealapi.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/core/stationhome.h"
#include "tools/esdsim/simulator.h"

namespace seal::station {
namespace {

using Millis = std::chrono::duration<double, std::milli>;

std::string serialOf(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "EB%09d", n);
    return serial;
}

// The library's own part of registering one ESD: one SetCommParam.
double oneRegistrationMs(const std::string& serial, int port) {
    const auto begin = std::chrono::steady_clock::now();
    SetCommParam(serial.c_str(), "127.0.0.1", port, std::string(64, 'A').c_str(), 0);
    return Millis(std::chrono::steady_clock::now() - begin).count();
}

void StationStartUp(benchmark::State& state) {
    const int esdCount = static_cast<int>(state.range(0));
    static int nextSerial = 0;
    std::vector<std::unique_ptr<esdsim::Simulator>> esds;
    std::vector<TCommInfoRec> rows;
    for (int i = 0; i < esdCount; ++i) {
        esdsim::Options options;
        options.serial = serialOf(++nextSerial);
        esds.push_back(std::make_unique<esdsim::Simulator>(options));
        esds.back()->start();
        TCommInfoRec row;
        row.EsdNo = options.serial;
        row.IpAddr = "127.0.0.1";
        row.IpPort = esds.back()->port();
        row.aesKey = std::string(64, 'A');
        rows.push_back(row);
    }
    const double libraryMs = esdCount * oneRegistrationMs(rows.front().EsdNo, rows.front().IpPort);

    char pattern[] = "/tmp/sealbench-XXXXXX";
    const std::string root = std::string(::mkdtemp(pattern)) + "/";
    int round = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const std::string home = root + std::to_string(++round) + "/";
        SeedHome(home, InstalledDataFolder());
        WriteConfigValue(home, "Other", "ReachProbe", "tcp");
        {
            TDataMod data(home);
            for (const auto& row : rows) {
                data.SaveEsd(row);
            }
        }
        HeadlessView view(HeadlessAnswers{}, nullptr);
        const auto begin = std::chrono::steady_clock::now();
        {
            Station station(StationOptions{.home = home, .view = &view});
            station.start();
            station.shutdown();
        }
        const double ms = Millis(std::chrono::steady_clock::now() - begin).count();
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    std::filesystem::remove_all(root);
    const double perRound = totalMs / static_cast<double>(state.iterations());
    state.counters["total_ms"] = perRound;
    state.counters["library_ms"] = libraryMs;
    state.counters["own_ms"] = perRound - libraryMs;
}

BENCHMARK(StationStartUp)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StationStartUp)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace seal::station

BENCHMARK_MAIN();
