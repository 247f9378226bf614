#include "sealapi/console/uithread.h"

#include <QApplication>
#include <QThread>

namespace seal::console {

int RunModal(const std::function<int()>& body) {
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing == nullptr) {
        // Lives for this call only; argc and argv must outlive it.
        static int argc = 1;
        static char name[] = "sealapi";
        static char* argv[] = {name, nullptr};
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return body();
    }
    if (qobject_cast<QApplication*>(existing) == nullptr) {
        return -1;  // a program without widgets: no window can be shown in it
    }
    if (existing->thread() == QThread::currentThread()) {
        return body();
    }
    int result = -1;
    QMetaObject::invokeMethod(existing, [&] { result = body(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace seal::console
