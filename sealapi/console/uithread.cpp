#include "sealapi/console/uithread.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

#include "sealapi/consoleabi.h"

namespace seal::console {
namespace {

// The application this plugin made, on the thread that first needed one.
// Qt makes its application on one thread of a process only, and making it
// again after it was gone reconnects to the display each time, which a
// display may refuse now and then (Qt then ends the program): so it is made
// once and kept for the rest of the process.
std::atomic<bool> gOwnApplication{false};
std::atomic<std::thread::id> gQtThread{};
std::mutex gMakeApplication;

int onProgramApplication(QCoreApplication* application, const std::function<int()>& body) {
    if (qobject_cast<QApplication*>(application) == nullptr) {
        return SEAL_CONSOLE_NOT_SHOWN;  // a program without widgets: no window can be shown in it
    }
    if (application->thread() == QThread::currentThread()) {
        return body();
    }
    int result = SEAL_CONSOLE_NOT_SHOWN;
    QMetaObject::invokeMethod(application, [&] { result = body(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

int RunModal(const std::function<int()>& body) {
    if (!gOwnApplication) {
        QCoreApplication* programs = nullptr;
        {
            std::lock_guard lock(gMakeApplication);
            programs = QCoreApplication::instance();
            if (programs == nullptr && !gOwnApplication) {
                static int argc = 1;
                static char name[] = "sealapi";
                static char* argv[] = {name, nullptr};
                gQtThread = std::this_thread::get_id();
                new QApplication(argc, argv);  // kept: see above
                QApplication::setQuitOnLastWindowClosed(false);
                gOwnApplication = true;
            }
        }
        // The body runs without the lock: a window may open another (the console its reports).
        if (!gOwnApplication) {
            return onProgramApplication(programs, body);
        }
    }
    return gQtThread.load() == std::this_thread::get_id() ? body() : SEAL_CONSOLE_NOT_SHOWN;
}

}  // namespace seal::console
