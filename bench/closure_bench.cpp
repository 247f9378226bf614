// The day's closure and the lost-data check through the library's C ABI,
// against the simulated ESD (in-process, 127.0.0.1) and the simulated tax
// server: wall time, and the device commands each one takes, counted from the
// simulator's log. The count must be what the closure requires, no more:
//   PrintZReportEx    the information (1), the Z report (status, count and
//                     issue: 3), the sending walk's status (1), and one per
//                     open-day document whose files had to be fetched back;
//   CheckLostZReport  the status (1) and one Z record per incomplete day.
// A count that differs fails the benchmark. Setting up (signing the day's
// documents, removing the files) is outside the timing.
//
//   closure_bench --benchmark_filter=CloseDay

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "devicelink/tcpclient.h"
#include "sealapi/sealapi.h"
#include "tools/esdsim/simulator.h"
#include "tools/gsissim/server.h"

namespace seal {
namespace {

constexpr int kDocumentsPerDay = 1000;
constexpr int kClosedDays = 300;
// Information, Z report (status, count, issue), the walk's status.
constexpr long kClosureCommands = 1 + 3 + 1;
const std::string kKey(64, '0');
const std::string kEData = "123456789;987654321;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";

// Command frames the simulator answered, dropped or left unanswered.
class CommandCount {
public:
    void take(std::string_view line) {
        if (line.starts_with("command ") && (line.find(" -> reply") != std::string_view::npos ||
                                             line.find(" read,") != std::string_view::npos)) {
            ++commands_;
        }
    }
    void reset() { commands_ = 0; }
    long value() const { return commands_; }

private:
    std::atomic<long> commands_{0};
};

// One ESD with its own serial and record folders, registered, and a tax
// server that knows its key. The library's settings are process-wide, so a
// benchmark points them at its station when it starts.
class Station {
public:
    explicit Station(std::string serial)
        : serial_(std::move(serial)),
          dir_(std::filesystem::temp_directory_path() /
               ("seal_closure_bench_" + std::to_string(getpid()) + "_" + serial_)) {
        std::filesystem::create_directories(dir_ / "abc");
        std::filesystem::create_directories(dir_ / "backup");
        std::ofstream(dir_ / "keys.ini") << "[Keys]\r\n" << serial_ << "=" << kKey << "\r\n";
        std::ofstream(documentPath(), std::ios::binary) << "RECEIPT\r\nITEM 1 x 12.40\r\nTOTAL 12.40\r\n\x1D" << kEData;

        esdsim::Options esd;
        esd.serial = serial_;
        esd.log = [count = count_](std::string_view line) { count->take(line); };
        sim_ = std::make_unique<esdsim::Simulator>(esd);
        sim_->start();
        gsissim::Options server;
        server.keyFile = dir_ / "keys.ini";
        gsis_ = std::make_unique<gsissim::Server>(server);
        gsis_->start();
        // Registering costs the library's one-second pause, once.
        SetCommParam(serial_.c_str(), "127.0.0.1", sim_->port(), kKey.c_str(), 0);
        SetPopDlgFlg(serial_.c_str(), 0);
        activate();
    }
    ~Station() {
        gsis_->stop();
        sim_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void activate() const {
        SetSignParam((dir_ / "abc/").c_str(), (dir_ / "backup/").c_str(), gsis_->url().c_str());
    }
    const char* serial() const { return serial_.c_str(); }
    std::string documentPath() const { return (dir_ / "invoice.txt").string(); }
    CommandCount& count() { return *count_; }

    bool signDay(int documents) {
        char output[SEALAPI_SIGN_BUFFER];
        const std::string document = documentPath();
        for (int i = 0; i < documents; ++i) {
            if (GetSignEx(serial(), document.c_str(), "1D", 0, output) != 0) {
                return false;
            }
        }
        return true;
    }
    // Closes days on the ESD past the library: no record file is written.
    bool closeDaysOnEsd(int days) {
        for (int i = 0; i < days; ++i) {
            TTcpClientClass client("127.0.0.1", sim_->port());
            client.EsdSerial = serial_;
            client.SetConnected(true);
            if (client.PrintZReport("") != 0) {
                return false;
            }
        }
        return true;
    }
    void removeRecords() const {
        std::filesystem::remove_all(dir_ / "abc" / serial_);
        std::filesystem::remove_all(dir_ / "backup" / serial_);
    }

private:
    std::string serial_;
    std::filesystem::path dir_;
    std::shared_ptr<CommandCount> count_ = std::make_shared<CommandCount>();
    std::unique_ptr<esdsim::Simulator> sim_;
    std::unique_ptr<gsissim::Server> gsis_;
};

void reportCommands(benchmark::State& state, long measured, long required) {
    state.counters["device_commands"] = static_cast<double>(measured);
    state.counters["required"] = static_cast<double>(required);
    if (measured != required) {
        state.SkipWithError(("device commands: " + std::to_string(measured) + ", required " +
                             std::to_string(required)).c_str());
    }
}

// PrintZReportEx on a day of 1000 filed documents (argument 0), or of 1000
// documents whose B and E files are all lost and are fetched back (1).
void BM_CloseDay(benchmark::State& state) {
    static Station station("ER000001000");
    station.activate();
    const bool lost = state.range(0) == 1;
    const long required = kClosureCommands + (lost ? kDocumentsPerDay : 0);
    long measured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!station.signDay(kDocumentsPerDay)) {
            state.SkipWithError("signing the day failed");
            break;
        }
        if (lost) {
            station.removeRecords();
        }
        station.count().reset();
        state.ResumeTiming();

        const int result = PrintZReportEx(station.serial(), "");

        state.PauseTiming();
        measured = station.count().value();
        if (result != 0) {
            state.SkipWithError(("PrintZReportEx gave " + std::to_string(result)).c_str());
            break;
        }
        state.ResumeTiming();
    }
    reportCommands(state, measured, required);
}
BENCHMARK(BM_CloseDay)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// CheckLostZReport on an ESD with 300 closed days and no record file.
void BM_CheckLostZReport(benchmark::State& state) {
    static Station station("ER000000300");
    static const bool closed = station.closeDaysOnEsd(kClosedDays);
    station.activate();
    if (!closed) {
        state.SkipWithError("closing the days failed");
        return;
    }
    long measured = 0;
    for (auto _ : state) {
        state.PauseTiming();
        station.removeRecords();
        station.count().reset();
        state.ResumeTiming();

        const int result = CheckLostZReport(station.serial());

        state.PauseTiming();
        measured = station.count().value();
        if (result != 0) {
            state.SkipWithError(("CheckLostZReport gave " + std::to_string(result)).c_str());
            break;
        }
        state.ResumeTiming();
    }
    reportCommands(state, measured, 1 + kClosedDays);
}
BENCHMARK(BM_CheckLostZReport)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace seal

BENCHMARK_MAIN();
