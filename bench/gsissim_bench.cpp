// The simulated tax server's memory under large uploads: 30 S files of about
// 7 MiB each, posted one after another to the in-process server on 127.0.0.1
// by the HTTP library's own client. The server keeps digests, not contents,
// so its resident size must level off instead of growing with every upload;
// a growth above kRssGrowthLimit fails the benchmark.
//
//   gsissim_bench --benchmark_filter=LargeUploads

#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "tests/gsissim/uploadkit.h"
#include "tests/support/tempdir.h"
#include "tools/gsissim/server.h"

namespace seal::gsissim {
namespace {

constexpr int kUploads = 30;
constexpr std::size_t kUploadBytes = 7u << 20;
constexpr double kRssGrowthLimitMiB = 100;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// An S file of about kUploadBytes: E lines of day z, then its D line.
std::string largeSFile(int z) {
    const int documents = static_cast<int>(kUploadBytes / (test::ELine(test::kSerial, z, 1).size() + 2));
    return test::SFileText(test::kSerial, z, documents);
}

void LargeUploads(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        seal::test::TempDir dir;
        Options options;
        options.keyFile = dir.write("keys.ini", test::KeyFileText());
        Server server(options);
        server.start();
        state.ResumeTiming();

        const double before = residentMiB();
        for (int z = 1; z <= kUploads; ++z) {
            state.PauseTiming();
            const std::string plain = largeSFile(z);
            const test::PostParts parts{test::SFileName(test::kSerial, z), test::Encrypt(plain, test::kKey, test::kIv)};
            state.ResumeTiming();
            const auto result = test::PostUpload(server.port(), parts);
            if (!result || result->body != "OK") {
                state.SkipWithError(("upload " + std::to_string(z) + " not accepted").c_str());
                return;
            }
        }
        const double growth = residentMiB() - before;
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_growth_MiB"] = growth;
        if (growth > kRssGrowthLimitMiB) {
            state.SkipWithError(("resident size grew by " + std::to_string(growth) + " MiB").c_str());
        }
    }
}
BENCHMARK(LargeUploads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace seal::gsissim

BENCHMARK_MAIN();
