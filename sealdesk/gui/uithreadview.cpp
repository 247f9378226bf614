/*
 * Carries the StationView calls of any thread over to the thread this object lives on, and then on
 * to the attached windows' view. Notices are posted as queued lambdas and return at once. A
 * question posts its lambda, then waits on the condition variable until the answer is stored or
 * close() is called. The mutex guards closed_ and the shared answer slot. On the own thread every
 * call runs directly, because a wait there would block the very event loop that has to run the
 * queued lambda.
 */
#include "sealdesk/gui/uithreadview.h"

#include <QThread>

#include <memory>
#include <optional>
#include <string>

namespace seal::gui {

UiThreadView::~UiThreadView() { close(); }

void UiThreadView::attach(station::StationView* windows) { windows_ = windows; }

void UiThreadView::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // Waking every waiter lets each pending question give its whenClosed answer instead of waiting
    // forever.
    answered_.notify_all();
}

bool UiThreadView::isClosed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

bool UiThreadView::onOwnThread() const { return QThread::currentThread() == thread(); }

template <class Answer>
Answer UiThreadView::ask(std::function<Answer(station::StationView&)> question, Answer whenClosed) {
    if (onOwnThread()) {
        // This runs directly here, since posting and then waiting on this thread would deadlock.
        return windows_ != nullptr ? question(*windows_) : whenClosed;
    }
    // The answer lives apart from this call, so a question still open on the
    // screen after close() returned has somewhere to put its late answer.
    auto answer = std::make_shared<std::optional<Answer>>();
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return whenClosed;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, answer, question = std::move(question), whenClosed] {
            // After close() the question is not put on screen at all.
            if (isClosed()) {
                return;  // the asker already has its "no"
            }
            // The mutex is not held while the question runs, because the person may take any time
            // to answer it.
            Answer given = windows_ != nullptr ? question(*windows_) : whenClosed;
            {
                std::lock_guard lock(mutex_);
                *answer = std::move(given);
            }
            answered_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups. It ends the wait either when the answer has
    // been stored or when the view has been closed.
    answered_.wait(lock, [&] { return answer->has_value() || closed_; });
    return answer->has_value() ? **answer : whenClosed;
}

void UiThreadView::queue(std::function<void(station::StationView&)> call) {
    if (onOwnThread()) {
        if (windows_ != nullptr) {
            call(*windows_);
        }
        return;
    }
    {
        // Once closed, the notice is dropped before it is posted.
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
    }
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            // A notice posted before close() but run after it is dropped here.
            if (windows_ != nullptr && !isClosed()) {
                call(*windows_);
            }
        },
        Qt::QueuedConnection);
}

bool UiThreadView::askYesNo(station::Question kind, std::string_view text, std::string_view caption) {
    // The texts are copied into std::string because the lambda may outlive the caller's
    // string_views, for example when it runs after close() has already answered.
    return ask<bool>([kind, text = std::string(text), caption = std::string(caption)](
                         station::StationView& view) { return view.askYesNo(kind, text, caption); },
                     false);
}

std::optional<int> UiThreadView::askLastZSend(std::string_view serial) {
    return ask<std::optional<int>>(
        [serial = std::string(serial)](station::StationView& view) { return view.askLastZSend(serial); },
        std::nullopt);
}

void UiThreadView::showInfo(std::string_view text, bool selfClosing) {
    // The notice is queued and this call returns at once, so the text must be an owned copy by the
    // time the lambda runs.
    queue([text = std::string(text), selfClosing](station::StationView& view) { view.showInfo(text, selfClosing); });
}

void UiThreadView::showBalloon(std::string_view text) {
    queue([text = std::string(text)](station::StationView& view) { view.showBalloon(text); });
}

void UiThreadView::showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) {
    queue([serial = std::string(serial), code = std::string(code), selfClosing](station::StationView& view) {
        view.showExtraStatus(serial, code, selfClosing);
    });
}

void UiThreadView::showLogLine(std::string_view line) {
    queue([line = std::string(line)](station::StationView& view) { view.showLogLine(line); });
}

void UiThreadView::showConnectionStatus(std::string_view line) {
    queue([line = std::string(line)](station::StationView& view) { view.showConnectionStatus(line); });
}

void UiThreadView::bringToFront() {
    queue([](station::StationView& view) { view.bringToFront(); });
}

void UiThreadView::hideToTray() {
    queue([](station::StationView& view) { view.hideToTray(); });
}

void UiThreadView::showReports() {
    queue([](station::StationView& view) { view.showReports(); });
}

void UiThreadView::showProgress(std::string_view task, int done, int total) {
    queue([task = std::string(task), done, total](station::StationView& view) {
        view.showProgress(task, done, total);
    });
}

}  // namespace seal::gui
