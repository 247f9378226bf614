/*
 * Builds a station with its main window on a fresh temporary home whose one ESD row points at a
 * simulator, then takes them down in a fixed order. settle() and WaitFor() move the engine and
 * Qt's event loop forward. AnswerModal answers a modal window opened by the action it runs.
 */
#include "tests/gui/guistation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <utility>

#include "tests/sealdesk/stationtestkit.h"

namespace seal::test {

// Members start in declaration order, so temp_ and serial_ exist before esd_ and home_ use them.
GuiStation::GuiStation(station::StationRoad* road, const HomeSetUp& setUp)
    : serial_(FreshSerial()), esd_(StartEsd(serial_)), home_(temp_.folder() + "home/") {
    PrepareHome(home_, {EsdRow(serial_, esd_->port())});
    if (setUp) {
        setUp(home_, serial_);
    }
    station_ = std::make_unique<station::Station>(
        station::StationOptions{.home = home_, .view = &view_, .clock = &clock_});
    station_->attachRoad(road);
    window_ = std::make_unique<gui::MainWindow>(*station_);
    view_.attach(window_.get());
    station_->start();
    window_->show();
    window_->startUp();
    settle();
}

// The view is closed and pooled tasks finish before the station shuts down, and the view is
// detached before the window it carries calls to is destroyed.
GuiStation::~GuiStation() {
    view_.close();
    QThreadPool::globalInstance()->waitForDone();
    station_->shutdown();
    view_.attach(nullptr);
    window_.reset();
    QApplication::processEvents();
}

void GuiStation::settle() {
    station_->drain();
    QApplication::processEvents();
}

// The poll timer only fires while act runs an event loop, such as a modal exec. It stops before
// answer runs, so one modal is answered once.
QString AnswerModal(const std::function<void()>& act, const std::function<void(QWidget&)>& answer) {
    QString seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll.stop();
            seen = modal->metaObject()->className();
            answer(*modal);
        }
    });
    poll.start();
    act();
    poll.stop();
    return seen;
}

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // done() is tested first, so a condition that already holds returns true without
        // processing any events.
        if (elapsed.elapsed() > 5000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace seal::test
