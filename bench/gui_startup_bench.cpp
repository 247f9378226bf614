// The station's start until it rests: headless until start() returns, with
// windows until the main window has opened its Operations page and gone to
// the tray (offscreen, so the window is minimised: no tray there). One
// simulated ESD on 127.0.0.1 in a fresh home each round. The device library
// waits one second in every SetCommParam by design; that wait is measured on
// its own and taken out, so own_ms is the station's and the windows' part.
// The goal for the windows: to the tray in under a second beside headless.
//
//   gui_startup_bench

#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "sealapi/sealapi.h"
#include "sealdesk/core/headlessview.h"
#include "sealdesk/core/station.h"
#include "sealdesk/gui/mainwindow.h"
#include "sealdesk/gui/uithreadview.h"
#include "tests/gui/guistation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/tempdir.h"

namespace seal::station {
namespace {

using Millis = std::chrono::duration<double, std::milli>;

double registrationMs(int port) {
    const std::string serial = test::FreshSerial();
    const auto begin = std::chrono::steady_clock::now();
    SetCommParam(serial.c_str(), "127.0.0.1", port, std::string(64, 'A').c_str(), 0);
    return Millis(std::chrono::steady_clock::now() - begin).count();
}

// One start in a fresh home; the time to rest.
double startOnce(bool withWindows, double& libraryMs) {
    test::TempDir temp;
    const std::string serial = test::FreshSerial();
    const auto esd = test::StartEsd(serial);
    const std::string home = temp.folder() + "home/";
    test::PrepareHome(home, {test::EsdRow(serial, esd->port())});
    libraryMs = registrationMs(esd->port());

    HeadlessView headless(HeadlessAnswers{}, nullptr);
    gui::UiThreadView windowsView;
    Station station(StationOptions{.home = home, .view = withWindows ? static_cast<StationView*>(&windowsView)
                                                                     : static_cast<StationView*>(&headless)});
    std::unique_ptr<gui::MainWindow> window;
    const auto begin = std::chrono::steady_clock::now();
    if (withWindows) {
        window = std::make_unique<gui::MainWindow>(station);
        windowsView.attach(window.get());
    }
    station.start();
    if (withWindows) {
        window->show();
        window->startUp();
        test::WaitFor([&] { return window->isHidden() || window->isMinimized(); });
    }
    const double ms = Millis(std::chrono::steady_clock::now() - begin).count();
    windowsView.close();
    QThreadPool::globalInstance()->waitForDone();
    station.shutdown();
    windowsView.attach(nullptr);
    return ms;
}

void StationStart(benchmark::State& state, bool withWindows) {
    double totalMs = 0;
    double libraryMs = 0;
    for (auto _ : state) {
        double waitMs = 0;
        const double ms = startOnce(withWindows, waitMs);
        totalMs += ms;
        libraryMs += waitMs;
        state.SetIterationTime(ms / 1000.0);
    }
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["total_ms"] = totalMs / rounds;
    state.counters["library_ms"] = libraryMs / rounds;
    state.counters["own_ms"] = (totalMs - libraryMs) / rounds;
}

BENCHMARK_CAPTURE(StationStart, headless, false)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StationStart, windows_to_tray, true)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace seal::station
