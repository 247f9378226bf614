/*
 * Runs one int-returning job at a time through a future watcher. The watcher's finished signal
 * hands the result to the stored callback on this object's thread.
 */
#include "sealdesk/gui/backgroundcall.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace seal::gui {

BackgroundCall::BackgroundCall(QObject* parent) : QObject(parent) {
    connect(&watcher_, &QFutureWatcher<int>::finished, this, [this] {
        // pending_ is cleared only after done returns, so a start called from inside done is
        // refused.
        const auto done = std::exchange(done_, {});
        if (done) {
            done(watcher_.result());
        }
        pending_ = false;
        emit runningChanged(false);
    });
}

bool BackgroundCall::start(std::function<int()> work, std::function<void(int)> done) {
    if (running()) {
        return false;
    }
    done_ = std::move(done);
    pending_ = true;
    watcher_.setFuture(QtConcurrent::run(std::move(work)));
    emit runningChanged(true);
    return true;
}

}  // namespace seal::gui
