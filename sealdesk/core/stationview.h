#pragma once

// Every place where the station needs a person. The engine calls these; the
// windows implement them on the user-interface thread, the headless program
// answers from its settings and logs question and answer. A question asked for
// a worker thread blocks that worker until the answer comes back.

#include <optional>
#include <string_view>

namespace seal::station {

// What a question is about, so that a front end without a person can answer
// each kind by its own setting.
enum class Question {
    ProceedWithoutEsd,  // sign although an ESD is disconnected
    Confirm48h,         // the ESD's clock says 48 hours since the last Z
    ExitApplication,
    Other,
};

class StationView {
public:
    virtual ~StationView() = default;

    virtual bool askYesNo(Question kind, std::string_view text, std::string_view caption) = 0;
    // "Input Last Z Send": the number of the last Z report the tax server
    // has, or nothing when nobody gives one.
    virtual std::optional<int> askLastZSend(std::string_view serial) = 0;
    // ShowInfo: an information text; selfClosing with the pop-up option.
    virtual void showInfo(std::string_view text, bool selfClosing) = 0;
    virtual void showBalloon(std::string_view text) = 0;
    virtual void showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) = 0;
    // A line appended to the log page.
    virtual void showLogLine(std::string_view line) = 0;
    // The status bar's marquee: every ESD's connection status on one line.
    virtual void showConnectionStatus(std::string_view line) = 0;
    virtual void bringToFront() = 0;
    virtual void hideToTray() = 0;
    // Progress of a long run: done of total steps.
    virtual void showProgress(std::string_view task, int done, int total) = 0;
    // A Z report or a recovery of lost days starts without anybody asking
    // (a document found the day expired, the ESD reported earlier days): the
    // reports come forward so that a person sees them run. Nothing to show
    // without windows.
    virtual void showReports() {}
};

}  // namespace seal::station
