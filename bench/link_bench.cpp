// Documents signed per second, one signing being GetSign: command 1 with the
// E data, the raw document body and command 7, the E and A files read from
// disk each time:
//   - over the USB client to a simulated ESD behind the fake HID backend,
//     with waits that cost nothing (what the guard, the framing, the blocks
//     and the HID buffers cost) and with the link's documented waits;
//   - over the TCP client to the simulator on 127.0.0.1, one connection per
//     document as the library makes it.
// The simulated device closes its day with a Z report every few thousand
// documents (outside the timing): it refuses beyond its daily limit.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "devicelink/hid/oxhiddevice.h"
#include "devicelink/tcpclient.h"
#include "devicelink/usbclient.h"
#include "tests/devicelink/fakehidesd.h"
#include "bench/benchdocument.h"
#include "tools/esdsim/simulator.h"

namespace seal {
namespace {

using bench::kDocumentsPerDay;
using bench::kEData;
using bench::kSerial;

const std::string kKey = "OXMAR-0001";

// The E and A files of the document every signing sends.
struct DocumentFiles {
    DocumentFiles() {
        std::filesystem::create_directories(dir);
        std::ofstream(ePath, std::ios::binary) << kEData;
        std::ofstream(aPath, std::ios::binary) << bench::DocumentBody();
    }
    ~DocumentFiles() { std::filesystem::remove_all(dir); }
    DocumentFiles(const DocumentFiles&) = delete;
    DocumentFiles& operator=(const DocumentFiles&) = delete;

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("seal_link_bench_" + std::to_string(getpid()));
    const std::string ePath = (dir / "doc_e.txt").string();
    const std::string aPath = (dir / "doc_a.txt").string();
};

// Time moves only by what is slept, and sleeping takes no real time.
class FreeWaitClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override {
        return start_ + std::chrono::milliseconds(offset_.load());
    }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { offset_ += duration.count(); }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::atomic<long long> offset_{0};
};

struct UsbRig {
    explicit UsbRig(Clock& clock) {
        esdsim::Options options;
        options.serial = kSerial;
        sim = std::make_unique<esdsim::Simulator>(options);
        sim->start();
        esd = std::make_unique<test::FakeHidEsd>(*backend, kKey, *sim);
        hid = std::make_unique<TOxHidDevice>(backend);
        client = std::make_unique<TUsbClientClass>(kKey, hid.get(), clock);
        client->EsdSerial = kSerial;
        client->AskWhenNoSignatures = false;
    }

    bool sign() {
        std::string signature;
        return client->GetSign(false, signature, files.ePath, files.aPath) == 0;
    }

    void closeDay() { client->PrintZReport(""); }

    DocumentFiles files;
    std::shared_ptr<test::FakeHidBackend> backend = std::make_shared<test::FakeHidBackend>();
    std::unique_ptr<esdsim::Simulator> sim;
    std::unique_ptr<test::FakeHidEsd> esd;
    std::unique_ptr<TOxHidDevice> hid;
    std::unique_ptr<TUsbClientClass> client;
};

void runUsb(benchmark::State& state, Clock& clock) {
    UsbRig rig(clock);
    int today = 0;
    for (auto _ : state) {
        if (++today > kDocumentsPerDay) {
            state.PauseTiming();
            rig.closeDay();
            today = 1;
            state.ResumeTiming();
        }
        if (!rig.sign()) {
            state.SkipWithError("signing over USB failed");
            break;
        }
    }
    state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SignOverUsb_LinkOnly(benchmark::State& state) {
    FreeWaitClock clock;
    runUsb(state, clock);
}
BENCHMARK(BM_SignOverUsb_LinkOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The link waits 50 ms after closing, and it closes after every transfer.
void BM_SignOverUsb_DocumentedWaits(benchmark::State& state) {
    runUsb(state, systemClock());
}
BENCHMARK(BM_SignOverUsb_DocumentedWaits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_SignOverTcp(benchmark::State& state) {
    const DocumentFiles files;

    esdsim::Options options;
    options.serial = kSerial;
    esdsim::Simulator sim(options);
    sim.start();
    int today = 0;
    for (auto _ : state) {
        if (++today > kDocumentsPerDay) {
            state.PauseTiming();
            TTcpClientClass z("127.0.0.1", sim.port());
            z.EsdSerial = kSerial;
            z.SetConnected(true);
            z.PrintZReport("");
            today = 1;
            state.ResumeTiming();
        }
        TTcpClientClass client("127.0.0.1", sim.port());
        client.EsdSerial = kSerial;
        client.SetConnected(true);
        std::string signature;
        if (!client.Connected() || client.GetSign(false, signature, files.ePath, files.aPath) != 0) {
            state.SkipWithError("signing over TCP failed");
            break;
        }
        client.SetConnected(false);
    }
    state.counters["docs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    sim.stop();
}
BENCHMARK(BM_SignOverTcp)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace seal

BENCHMARK_MAIN();
