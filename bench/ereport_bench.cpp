// The e-report over a year of one ESD's records: 10,000 E files in 100 Z
// folders (and test-mode records beside them, which no search reads), listed
// All and Z To Z over half the days. Wall time per search, and the files read,
// which must be exactly the E files of the folders searched: a search that
// reads more (or fewer) fails the benchmark.
//
//   ereport_bench --benchmark_filter=EReport

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "common/ereport.h"
#include "common/recordfiles.h"
#include "platform/files.h"

namespace seal {
namespace {

constexpr int kDays = 100;
constexpr int kDocumentsPerDay = 100;
constexpr const char* kSerial = "ER000000042";

struct RecordTree {
    std::filesystem::path folder;
    std::string abc;  // ending with "/"
    bool ready = false;

    RecordTree() {
        folder = std::filesystem::temp_directory_path() / ("ereport_bench_" + std::to_string(::getpid()));
        abc = folder.string() + "/abc/";
        ready = write();
    }
    ~RecordTree() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    bool write() const {
        int total = 0;
        for (int day = 1; day <= kDays; ++day) {
            const std::string z = FourDigits(day);
            const std::string zFolder = abc + kSerial + "/" + z + "/";
            const std::string problem = abc + kSerial + "/PROBLEM/" + z + "/";
            std::filesystem::create_directories(zFolder);
            std::filesystem::create_directories(problem);
            char date[16];
            std::snprintf(date, sizeof date, "24%02d%02d", 1 + (day - 1) / 28, 1 + (day - 1) % 28);
            for (int n = 1; n <= kDocumentsPerDay; ++n) {
                ++total;
                const std::string daily = FourDigits(n);
                const std::string line = "123456789;AB-12345;" + std::string(kSerial) + ";;" + date + "1200;" +
                                         std::to_string(n) + ";" + std::to_string(total) + ";" + z +
                                         ";173;A;1;10.00;0.00;0.00;0.00;1.25;2.40;0.00;0.00;0.00;13.65;0;SIG\r\n";
                const std::string name = std::string(kSerial) + date + z + daily + "_e.txt";
                if (!writeFileReplacing(zFolder + name, line)) {
                    return false;
                }
                if (n == 1 && !writeFileReplacing(problem + name, line)) {
                    return false;
                }
            }
        }
        return true;
    }
};

const RecordTree& tree() {
    static const RecordTree made;
    return made;
}

// Arg 0: All; arg 1: Z To Z over days 26-75.
void BM_EReport(benchmark::State& state) {
    if (!tree().ready) {
        state.SkipWithError("the record tree could not be written");
        return;
    }
    ERptQuery query;
    std::size_t required = static_cast<std::size_t>(kDays) * kDocumentsPerDay;
    if (state.range(0) == 1) {
        query.type = ERptSearchType::ZToZ;
        query.fromZ = 26;
        query.toZ = 75;
        required = static_cast<std::size_t>(50) * kDocumentsPerDay;
    }
    TERptList list;
    for (auto _ : state) {
        SearchEReport(tree().abc, kSerial, query, list);
        benchmark::DoNotOptimize(list.Rows().data());
    }
    state.counters["files_read"] = static_cast<double>(list.FilesRead());
    state.counters["required"] = static_cast<double>(required);
    state.counters["records"] = static_cast<double>(list.Rows().size());
    if (list.FilesRead() != required || list.Rows().size() != required) {
        state.SkipWithError(("files read: " + std::to_string(list.FilesRead()) + ", records " +
                             std::to_string(list.Rows().size()) + ", required " + std::to_string(required))
                                .c_str());
    }
}
BENCHMARK(BM_EReport)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace seal

BENCHMARK_MAIN();
