/*
 * Runs work on a QtConcurrent pool thread while the calling thread spins a local event loop under
 * the wait cursor, until the watcher reports that the future has finished. The progress overload
 * shows the bar as busy first. It gives the work a callback that posts range and value updates to
 * the bar's thread, and hides the bar when the work is done.
 */
#include "sealdesk/gui/backgroundrun.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace seal::gui {

void RunInBackground(const std::function<void()>& work) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(work));
    // The loop runs only while the work is still going; the finished signal quits it.
    if (!watcher.isFinished()) {
        loop.exec();
    }
    QApplication::restoreOverrideCursor();
}

void RunInBackground(QProgressBar& bar, const std::function<void(const StepProgress&)>& work) {
    bar.setRange(0, 0);
    bar.show();
    // Queued to the bar's thread; a call still on its way when the bar is gone is dropped with it.
    QProgressBar* shown = &bar;
    const StepProgress told = [shown](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            shown,
            [shown, done, total] {
                // A total of 0 becomes a range of 0 to 1, because 0 to 0 would make the bar busy
                // again. done is clamped to total, so 7 of 5 shows as 5 of 5.
                shown->setRange(0, static_cast<int>(std::max<std::size_t>(total, 1)));
                shown->setValue(static_cast<int>(std::min(done, total)));
            },
            Qt::QueuedConnection);
    };
    RunInBackground([&] { work(told); });
    bar.hide();
}

}  // namespace seal::gui
