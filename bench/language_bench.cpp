// Loading a language file far larger than any real one: the library's table
// of 286 names from an 8 MiB file of long lines and from a file of 400,000
// short lines. The loader reads the file once for the whole table, so either
// load must take well under a second; one that takes a second or more fails
// the benchmark.
//
//   language_bench --benchmark_filter=LoadLibraryTable

#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "common/locale.h"
#include "platform/files.h"

namespace seal {
namespace {

constexpr auto kLoadLimit = std::chrono::seconds(1);

// A language file with the String section first and lineCount filler lines of
// lineLength bytes each in another section.
std::filesystem::path makeLanguageFile(int lineCount, std::size_t lineLength) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("language_bench_" + std::to_string(::getpid()) + "_" + std::to_string(lineCount) + ".lng");
    std::string bytes = "[String]\r\nsConfirm=Sure?\r\n[Notes]\r\n";
    bytes.reserve(static_cast<std::size_t>(lineCount) * (lineLength + 16));
    for (int i = 0; i < lineCount; ++i) {
        std::string line = "n" + std::to_string(i) + "=";
        line.resize(lineLength, 'x');
        bytes += line + "\r\n";
    }
    if (!writeFileReplacing(file, bytes)) {
        return {};
    }
    return file;
}

void LoadLibraryTable(benchmark::State& state) {
    const auto file = makeLanguageFile(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    if (file.empty()) {
        state.SkipWithError("cannot write the language file");
        return;
    }
    const auto size = std::filesystem::file_size(file);
    for (auto _ : state) {
        TLanguage language;
        const auto start = std::chrono::steady_clock::now();
        const int result = language.setLangFile(file);
        const auto took = std::chrono::steady_clock::now() - start;
        if (result != 0 || language.text("sConfirm") != "Sure?") {
            state.SkipWithError("the language file did not load");
            break;
        }
        if (took >= kLoadLimit) {
            state.SkipWithError("a load took a second or more");
            break;
        }
    }
    state.counters["MiB"] = static_cast<double>(size) / (1 << 20);
    std::filesystem::remove(file);
}

// {filler lines, bytes per line}: 8 MiB in 4096 long lines; 400,000 short lines.
BENCHMARK(LoadLibraryTable)->Args({4096, 2048})->Args({400000, 16})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace seal

BENCHMARK_MAIN();
