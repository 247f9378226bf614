// From a command file moved into the Request folder to a worker holding it,
// with the scanner woken by the folder watch: the goal is about a millisecond,
// where the 500 ms scan alone takes 250 ms on average. Each round moves one
// command file in, takes it from the queue and finishes it; the fallback scan
// is off, so watch_wakes counts every pick-up.
//
//   command_pickup_bench --benchmark_filter=CommandPickupByWatch

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "sealdesk/road/cmdfilescan.h"
#include "sealdesk/road/commandqueue.h"

namespace seal::station {
namespace {

void CommandPickupByWatch(benchmark::State& state) {
    const auto root = std::filesystem::temp_directory_path() / ("sealbench-pickup-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "Request");
    std::filesystem::create_directories(root / "Outside");
    const TCommandFolders folders{(root / "Request").string() + "/", (root / "Answer").string() + "/",
                                  PrefixTriples("Invoice", "Command", "Answer")};
    CommandQueue queue;
    TProcCmdFileThd scanner(queue, folders, {.fallbackInterval = std::nullopt});

    for (auto _ : state) {
        const auto outside = root / "Outside" / "Command1.txt";
        std::ofstream(outside) << "?\r\n";
        std::filesystem::rename(outside, root / "Request" / "Command1.txt");
        const auto command = queue.WaitNextCommand(std::chrono::seconds(10), {});
        if (!command) {
            state.SkipWithError("the command was not picked up");
            break;
        }
        queue.FinishCommand(command->Path, command->InvoicePath);
    }
    state.counters["watch_wakes"] = scanner.WatchWakes();
    state.counters["scans"] = scanner.Scans();
    std::filesystem::remove_all(root);
}

BENCHMARK(CommandPickupByWatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace seal::station

BENCHMARK_MAIN();
