#pragma once

// The station's view without a display: each question is answered by its
// [Headless] setting, and question, answer and every information text go to
// the log. Log lines are echoed to an output stream (the service's journal).

#include <cstdio>
#include <mutex>

#include "sealdesk/core/stationview.h"

namespace seal::station {

struct HeadlessAnswers {
    bool proceedWithoutEsd = false;
    bool confirm48h = false;
    int lastZSend = -1;  // -1: nobody is asked, last Z sent stays unset
};

class HeadlessView final : public StationView {
public:
    // echo: where log lines are written as they arrive; nullptr for none.
    HeadlessView(HeadlessAnswers answers, std::FILE* echo) : answers_(answers), echo_(echo) {}

    bool askYesNo(Question kind, std::string_view text, std::string_view caption) override;
    std::optional<int> askLastZSend(std::string_view serial) override;
    void showInfo(std::string_view text, bool selfClosing) override;
    void showBalloon(std::string_view text) override;
    void showExtraStatus(std::string_view serial, std::string_view code, bool selfClosing) override;
    void showLogLine(std::string_view line) override;
    void showConnectionStatus(std::string_view line) override;
    void bringToFront() override;
    void hideToTray() override {}
    void showProgress(std::string_view task, int done, int total) override;

private:
    HeadlessAnswers answers_;
    std::FILE* echo_;
    std::mutex echoMutex_;
};

}  // namespace seal::station
