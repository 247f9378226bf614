#pragma once

// One conversation with an ESD at a time for a window: the call runs on a
// worker thread so that the window stays responsive while the device answers
// (or times out), and its result comes back on the user-interface thread.

#include <QFutureWatcher>
#include <QObject>

#include <functional>

namespace seal::gui {

class BackgroundCall final : public QObject {
    Q_OBJECT

public:
    explicit BackgroundCall(QObject* parent = nullptr);

    // Runs work on a worker thread, then done(its result) on this object's
    // thread. False, starting nothing, while an earlier call still runs.
    bool start(std::function<int()> work, std::function<void(int)> done);
    // True from start until done has run.
    bool running() const { return pending_; }

signals:
    void runningChanged(bool running);

private:
    QFutureWatcher<int> watcher_;
    std::function<void(int)> done_;
    bool pending_ = false;
};

}  // namespace seal::gui
