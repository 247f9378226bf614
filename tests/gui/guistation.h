#pragma once

// A station with its windows as the program runs it, on a fresh home with one
// simulated ESD: the engine, the view that carries its calls to the windows,
// and the main window after its first show. Also: answering the modal window
// a command opens.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "sealdesk/core/station.h"
#include "sealdesk/gui/mainwindow.h"
#include "sealdesk/gui/uithreadview.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"
#include "tools/esdsim/simulator.h"

namespace seal::test {

class GuiStation {
public:
    // road: what the station starts, stops and asks (none by default);
    // setUp: runs on the fresh home, its ESD in it, before the station starts.
    using HomeSetUp = std::function<void(const std::string& home, const std::string& serial)>;
    explicit GuiStation(station::StationRoad* road = nullptr, const HomeSetUp& setUp = {});
    ~GuiStation();

    station::Station& station() { return *station_; }
    gui::MainWindow& window() { return *window_; }
    const std::string& serial() const { return serial_; }
    esdsim::Simulator& esd() { return *esd_; }
    const std::string& home() const { return home_; }
    // Every message posted so far handled by the engine, and what it sent the
    // windows shown.
    void settle();

private:
    TempDir temp_;
    ManualClock clock_;
    std::string serial_;
    std::unique_ptr<esdsim::Simulator> esd_;
    std::string home_;
    gui::UiThreadView view_;
    std::unique_ptr<station::Station> station_;
    std::unique_ptr<gui::MainWindow> window_;
};

// Runs act, which may open a modal window; once one is up it goes to answer,
// which must close it. The class name of the modal window, empty when none opened.
QString AnswerModal(const std::function<void()>& act, const std::function<void(QWidget&)>& answer);

// Processes events until done() holds or about five seconds have passed.
bool WaitFor(const std::function<bool()>& done);

}  // namespace seal::test
