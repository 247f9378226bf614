#pragma once

// The station's view for the windows. The engine calls a view from its
// receiver, worker, status and command threads; only the user-interface
// thread may touch a window. This view carries each call over to the thread
// it lives on and hands it to the windows' own view there: notices, log lines,
// the connection status and progress are queued; a question blocks the asking
// thread until the person has answered on the user-interface thread. A call
// made on that thread goes straight through.
//
// Once closed (the program is ending, and the user-interface thread may be
// waiting for the engine's threads), a question gets its "no" answer at once
// and notices are dropped, so no thread waits for a window that will not come.

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "sealdesk/core/stationview.h"

namespace seal::gui {

class UiThreadView final : public QObject, public station::StationView {
    Q_OBJECT

public:
    explicit UiThreadView(QObject* parent = nullptr) : QObject(parent) {}
    ~UiThreadView() override;

    // The windows' view, called on this object's thread only. Until one is
    // attached calls are dropped (questions answer "no").
    void attach(station::StationView* windows);
    void close();

    bool askYesNo(station::Question kind, std::string_view text, std::string_view caption) override;
    std::optional<int> askLastZSend(std::string_view serial) override;
    void showInfo(std::string_view text, bool selfClosing) override;
    void showBalloon(std::string_view text) override;
    void showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) override;
    void showLogLine(std::string_view line) override;
    void showConnectionStatus(std::string_view line) override;
    void bringToFront() override;
    void hideToTray() override;
    void showProgress(std::string_view task, int done, int total) override;
    void showReports() override;

private:
    template <class Answer>
    Answer ask(std::function<Answer(station::StationView&)> question, Answer whenClosed);
    void queue(std::function<void(station::StationView&)> call);
    bool onOwnThread() const;
    bool isClosed();

    std::mutex mutex_;
    std::condition_variable answered_;
    station::StationView* windows_ = nullptr;  // set and read on the own thread
    bool closed_ = false;
};

}  // namespace seal::gui
