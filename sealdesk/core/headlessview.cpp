/*
 * Implements the station view for a run without a display. Questions are answered from the preset
 * HeadlessAnswers, and each notice, status and progress step becomes a LogLine. Only showLogLine
 * writes to the echo stream, and it holds a mutex so lines from different threads do not
 * interleave.
 */
#include "sealdesk/core/headlessview.h"

#include <string>

#include "common/pubfunc.h"

namespace seal::station {

bool HeadlessView::askYesNo(Question kind, std::string_view text, std::string_view caption) {
    // ExitApplication and Other are answered yes; the initial true also covers a kind outside the
    // listed cases.
    bool answer = true;
    switch (kind) {
        case Question::ProceedWithoutEsd:
            answer = answers_.proceedWithoutEsd;
            break;
        case Question::Confirm48h:
            answer = answers_.confirm48h;
            break;
        case Question::ExitApplication:
        case Question::Other:
            answer = true;
            break;
    }
    LogLine("Question (" + std::string(caption) + "): " + std::string(text) + " Answer: " + (answer ? "Yes" : "No"));
    return answer;
}

std::optional<int> HeadlessView::askLastZSend(std::string_view serial) {
    // A negative setting means no value was given, so the caller gets nothing; zero and above is
    // returned as the last Z sent.
    if (answers_.lastZSend < 0) {
        LogLine("Last Z sent of " + std::string(serial) + " is not set; [Headless] SetLastZ gives none");
        return std::nullopt;
    }
    LogLine("Last Z sent of " + std::string(serial) + " set to " + std::to_string(answers_.lastZSend) +
            " from [Headless] SetLastZ");
    return answers_.lastZSend;
}

// The selfClosing hint has no meaning without a window and is ignored.
void HeadlessView::showInfo(std::string_view text, bool /*selfClosing*/) { LogLine("Information: " + std::string(text)); }

void HeadlessView::showBalloon(std::string_view text) { LogLine("Notice: " + std::string(text)); }

void HeadlessView::showExtraStatus(std::string_view serial, std::string_view code, bool /*selfClosing*/) {
    LogLine("ESD " + std::string(serial) + " status " + std::string(code));
}

void HeadlessView::showLogLine(std::string_view line) {
    if (echo_ == nullptr) {
        return;
    }
    std::lock_guard lock(echoMutex_);
    // The view's size is written as is, followed by a newline and a flush, so each line appears at
    // once.
    std::fwrite(line.data(), 1, line.size(), echo_);
    std::fputc('\n', echo_);
    std::fflush(echo_);
}

void HeadlessView::showConnectionStatus(std::string_view /*line*/) {
    // Every status text also reaches the log through its own line; a headless
    // station has no status bar to redraw.
}

void HeadlessView::bringToFront() { LogLine("Another start of this station was asked to show it; it runs headless"); }

void HeadlessView::showProgress(std::string_view task, int done, int total) {
    LogLine(std::string(task) + ": " + std::to_string(done) + " of " + std::to_string(total));
}

}  // namespace seal::station
