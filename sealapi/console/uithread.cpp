#include "sealapi/console/uithread.h"

#include <QApplication>
#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "sealapi/consoleabi.h"

namespace seal::console {
namespace {

// The application this plugin made for a call, if one lives now. Set before
// it is made and cleared after it is gone, so that an application seen while
// the flag is clear is the program's own.
std::atomic<bool> gOwnApplication{false};
// One application of ours at a time, always on the same thread.
std::mutex gOwnApplicationMutex;
std::optional<std::thread::id> gQtThread;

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
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        if (!gOwnApplication) {
            return onProgramApplication(existing, body);
        }
        if (existing->thread() == QThread::currentThread()) {
            return body();  // a window opened from one of ours
        }
    }
    std::unique_lock lock(gOwnApplicationMutex, std::try_to_lock);
    if (!lock.owns_lock() || (gQtThread && *gQtThread != std::this_thread::get_id())) {
        return SEAL_CONSOLE_NOT_SHOWN;  // ours lives on another thread, or did
    }
    gQtThread = std::this_thread::get_id();
    struct OwnApplicationFlag {
        OwnApplicationFlag() { gOwnApplication = true; }
        ~OwnApplicationFlag() { gOwnApplication = false; }
    } flag;
    int result = SEAL_CONSOLE_NOT_SHOWN;
    {
        // Lives for this call only; argc and argv must outlive it.
        static int argc = 1;
        static char name[] = "sealapi";
        static char* argv[] = {name, nullptr};
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        result = body();
    }
    return result;
}

}  // namespace seal::console
