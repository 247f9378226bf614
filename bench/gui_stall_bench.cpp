// The user-interface thread while the station signs a burst. The station runs
// with its windows (offscreen Qt), brought back from the tray with its
// Operations page on screen, as a person watching the burst has it; its one
// simulated ESD on 127.0.0.1 holds back every reply 200 ms, as on a slow line;
// 30 invoices are dropped at once into the Request folder. A timer on the
// user-interface thread fires every 10 ms and measures how late it comes: a
// late tick is as long as a person's click would have gone unanswered.
//   longest_stall_ms: the latest tick while the burst signs (goal: < 50 ms);
//   stalls_over_50ms: how many ticks came that late;
//   burst_s and invoices_per_s: from the drop until the last answer.
// The goal is printed here, not asserted: the figures are for reading.
//
//   gui_stall_bench

#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/benchdocument.h"
#include "platform/files.h"
#include "sealdesk/core/dm.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/documentroad.h"
#include "sealdesk/gui/mainwindow.h"
#include "sealdesk/gui/uithreadview.h"
#include "tests/gui/guistation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/tempdir.h"

namespace seal::station {
namespace {

using Millis = std::chrono::duration<double, std::milli>;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kEsdLatency{200};
constexpr int kInvoices = 30;
constexpr std::chrono::milliseconds kTick{10};
constexpr double kStallGoalMs = 50;

// The E data as a business program writes it: the 17 fields behind the marker.
const std::string kInvoiceEData =
    "123456789;987654321;;173;A;15;10.00;0.00;0.00;0.00;0.00;2.40;0.00;0.00;0.00;12.40;EUR";

// The station as sealdesk-gui runs it, with its document road, on a fresh
// home with one slow ESD, its main window open on the Operations page.
class WindowedStation {
public:
    WindowedStation()
        : serial_(test::FreshSerial()), esd_(test::StartEsd(serial_, kEsdLatency)), home_(temp_.folder() + "home/") {
        test::PrepareHome(home_, {test::EsdRow(serial_, esd_->port())});
        test::AddInvoiceRule(home_);
        station_ = std::make_unique<Station>(StationOptions{.home = home_, .view = &view_});
        road_ = std::make_unique<DocumentRoad>(*station_);
        window_ = std::make_unique<gui::MainWindow>(*station_);
        view_.attach(window_.get());
        station_->start();
        window_->show();
        window_->startUp();
        // It goes to the tray first, then the person opens it.
        test::WaitFor([&] { return window_->isHidden() || window_->isMinimized(); });
        window_->bringToFront();
        test::WaitFor([&] { return window_->operationPage()->isVisible() && !window_->isMinimized(); });
        config_ = station_->config();
    }
    ~WindowedStation() {
        view_.close();
        QThreadPool::globalInstance()->waitForDone();
        station_->shutdown();
        view_.attach(nullptr);
    }

    // Invoice first, command last, each written whole under its final name.
    void drop(int number) const {
        const std::string id = std::to_string(number) + ".txt";
        writeFileReplacing(config_.RequestFile + "Invoice" + id, bench::DocumentBody() + "#E#" + kInvoiceEData);
        writeFileReplacing(config_.RequestFile + "Command" + id, "I\r\n");
    }
    // The business program's side: waits for the answer, reads it, deletes it.
    bool takeAnswer(int number) const {
        const std::string path = config_.AnswerFile + "Answer" + std::to_string(number) + ".txt";
        const auto lines = test::AwaitAnswer(path);
        std::filesystem::remove(path);
        return !lines.empty() && lines.front() == "0";
    }

private:
    test::TempDir temp_;
    std::string serial_;
    std::unique_ptr<esdsim::Simulator> esd_;
    std::string home_;
    gui::UiThreadView view_;
    std::unique_ptr<Station> station_;
    std::unique_ptr<DocumentRoad> road_;
    std::unique_ptr<gui::MainWindow> window_;
    TConfigRec config_;
};

// What the user-interface thread's ticks saw while the burst signed.
struct Stalls {
    double longestMs = 0;
    int overGoal = 0;
};

void UiStallDuringBurst(benchmark::State& state) {
    Stalls stalls;
    double burstSeconds = 0;
    for (auto _ : state) {
        const WindowedStation rig;
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(kTick);
        auto lastTick = Clock::now();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            const double lateMs = Millis(now - lastTick - kTick).count();
            lastTick = now;
            stalls.longestMs = std::max(stalls.longestMs, lateMs);
            stalls.overGoal += lateMs >= kStallGoalMs ? 1 : 0;
        });

        // The business program on a thread of its own, so the user-interface
        // thread does nothing but its windows and the ticks.
        std::atomic<bool> allSigned{true};
        std::jthread business([&] {
            const auto begin = Clock::now();
            for (int i = 1; i <= kInvoices; ++i) {
                rig.drop(i);
            }
            for (int i = 1; i <= kInvoices && allSigned; ++i) {
                allSigned = rig.takeAnswer(i);
            }
            burstSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        lastTick = Clock::now();
        tick.start();
        loop.exec();
        tick.stop();
        business.join();
        if (!allSigned) {
            state.SkipWithError("an invoice was not signed");
            return;
        }
        state.SetIterationTime(burstSeconds);
    }
    state.counters["longest_stall_ms"] = stalls.longestMs;
    state.counters["stalls_over_50ms"] = stalls.overGoal;
    state.counters["burst_s"] = burstSeconds;
    state.counters["invoices_per_s"] = kInvoices / burstSeconds;
}
BENCHMARK(UiStallDuringBurst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace seal::station
