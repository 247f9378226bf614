// The station's upload walk (SendSFiles) over 300 closed days that the
// station never filed: no SRpt row, no record file. Each day must cost one
// device call (its Z record from the ESD, from which C, D and S are written)
// and one HTTP post, no more: a count that differs fails the benchmark.
// Against the simulated ESD and tax server, in-process on 127.0.0.1. Setting
// up (closing the days, forgetting what the last run filed) is outside the
// timing.
//
//   zfiling_bench --benchmark_filter=SendSFiles

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "common/recordfiles.h"
#include "platform/files.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/closing/sfileupload.h"
#include "tests/sealdesk/zstationkit.h"

namespace seal::station {
namespace {

constexpr int kClosedDays = 300;

// Command frames the simulated ESD answered, dropped or left unanswered.
bool isDeviceCommand(std::string_view line) {
    return line.starts_with("command ") &&
           (line.find(" -> reply") != std::string_view::npos || line.find(" read,") != std::string_view::npos);
}

struct Counts {
    std::atomic<long> deviceCalls{0};
    std::atomic<long> posts{0};
};

// The station as if it had never filed or sent a day: no record files, no
// SRpt row, last Z sent 0, and a tax server that holds nothing of the ESD.
void forgetEverything(test::ZStation& z) {
    std::filesystem::remove_all(z.config.abcFile + z.serial);
    std::filesystem::remove_all(z.config.BackupFile + z.serial);
    const std::string empty = z.temp.folder() + "srpt-empty.txt";
    writeFileReplacing(empty, "EsdNo\tZNo\tStatus\tsFile\tiv\tkFile\tsDt\r\n");
    z.station().data().ImportTable(kTableSRpt, empty);
    WriteLastZSend(z.home, z.serial, 0);
    z.gsis->setLastZ(z.serial, 0);
}

void BM_SendSFilesOverUnfiledDays(benchmark::State& state) {
    auto counts = std::make_shared<Counts>();
    test::ZStation z(
        test::kZStationKey,
        [counts](std::string_view line) {
            if (isDeviceCommand(line)) {
                ++counts->deviceCalls;
            }
        },
        [counts](std::string_view) { ++counts->posts; });
    z.start();
    if (z.closeDays(kClosedDays).size() != kClosedDays) {
        state.SkipWithError("closing the days failed");
        return;
    }
    TSRptRec upTo;
    upTo.EsdNo = z.serial;
    upTo.ZNo = FourDigits(kClosedDays);
    long deviceCalls = 0;
    long posts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forgetEverything(z);
        counts->deviceCalls = 0;
        counts->posts = 0;
        state.ResumeTiming();

        const bool sent = SendSFiles(z.station(), upTo);

        state.PauseTiming();
        deviceCalls = counts->deviceCalls;
        posts = counts->posts;
        if (!sent || ReadLastZSend(z.home, z.serial) != kClosedDays ||
            z.gsis->lastZ(z.serial).value_or(0) != kClosedDays) {
            state.SkipWithError("the walk did not send every day");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["device_calls"] = static_cast<double>(deviceCalls);
    state.counters["http_posts"] = static_cast<double>(posts);
    state.counters["required_each"] = kClosedDays;
    if (deviceCalls != kClosedDays || posts != kClosedDays) {
        state.SkipWithError(("device calls " + std::to_string(deviceCalls) + ", HTTP posts " + std::to_string(posts) +
                             "; required " + std::to_string(kClosedDays) + " each")
                                .c_str());
    }
}
BENCHMARK(BM_SendSFilesOverUnfiledDays)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace seal::station

BENCHMARK_MAIN();
