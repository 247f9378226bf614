// sealdesk-gui: the station with its windows, for one home. `sealdesk`
// without --headless starts it; it may also be started on its own:
//
//   sealdesk-gui [--home DIR]
//
// It starts hidden in the tray; a second start brings its window forward.

#include <QApplication>
#include <QThreadPool>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "sealdesk/api/apiserver.h"
#include "sealdesk/cli/cliargs.h"
#include "sealdesk/core/stationclaim.h"
#include "sealdesk/cli/windowlaunch.h"
#include "sealdesk/device/esdregistration.h"
#include "sealdesk/core/startcheck.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/documentroad.h"
#include "sealdesk/gui/mainwindow.h"
#include "sealdesk/gui/startfailure.h"
#include "sealdesk/gui/uithreadview.h"
#include "tools/cli/commandline.h"

namespace {

using namespace seal::station;

std::optional<std::string> homeArgument(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--home") {
            return std::string(argv[i + 1]);
        }
    }
    return std::nullopt;
}

int runStation(const std::string& home, int argc, char** argv) {
    // Blocked before any thread starts, so only the waiter below takes them.
    seal::cli::TerminationSignals termination;
    int exitCode = cli::kExitDone;
    const auto claim = StationClaim::claim(home, exitCode);
    if (!claim) {
        return exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    seal::gui::UiThreadView view;
    Station station(StationOptions{.home = home, .view = &view});
    const DocumentRoad road(station);
    seal::gui::MainWindow window(station);
    view.attach(&window);
    // exit(), not quit(): quit() first asks every window to close, and the
    // main window's close only hides it.
    QObject::connect(&window, &seal::gui::MainWindow::exitConfirmed, &app, [] { QCoreApplication::exit(0); });

    station.start();
    auto api = seal::api::StartApiServer(station);
    claim->setRunning(&station);
    // The system ending the program (SIGTERM, SIGINT) ends it as Exit does,
    // with the end-session lines in the log.
    std::atomic<bool> endSession{false};
    std::atomic<bool> ending{false};
    std::thread waiter([&] {
        termination.wait();
        if (!ending) {
            endSession = true;
            QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
    });

    window.show();
    window.startUp();
    QApplication::exec();

    ending = true;
    if (!endSession) {
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    waiter.join();
    claim->setRunning(nullptr);
    api.reset();
    view.close();
    // An ESD refresh still on its way uses the station's device operations.
    QThreadPool::globalInstance()->waitForDone();
    station.shutdown(endSession);
    view.attach(nullptr);
    return cli::kExitDone;
}

// The reason on standard error for a service manager or a terminal, and in a
// box for the person who started the program from the menu.
int refuseStart(int argc, char** argv, const std::string& reason, int exitCode) {
    std::cerr << "sealdesk: " << reason << "\n";
    // The start blocked the termination signals for its own waiter: a
    // service manager or Ctrl-C may end the box's wait.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &termination, nullptr);
    seal::gui::ShowStartFailure(argc, argv, reason);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    seal::station::KeepLibraryWindowsAway();
    if (!cli::DisplayAvailable()) {
        std::cerr << cli::NoDisplayMessage() << "\n";
        return cli::kExitFailed;
    }
    try {
        return runStation(seal::stationHome(homeArgument(argc, argv)), argc, argv);
    } catch (const ConfigurationFault& error) {
        return refuseStart(argc, argv, error.what(), cli::kExitConfiguration);
    } catch (const std::exception& error) {
        return refuseStart(argc, argv, error.what(), cli::kExitFailed);
    }
}
