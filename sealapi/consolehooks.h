#pragma once

// The library's user-interface hooks: the window plugin's message box and
// question when it can be had, else the headless answer and a log line that
// says why no window was shown.

#include "common/uihooks.h"

namespace seal {

class ConsoleUiHooks final : public UiHooks {
public:
    void inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) override;
    bool askYesNo(std::string_view question, std::string_view caption) override;

private:
    HeadlessUiHooks headless_;
};

// Why the plugin did not show a window it has.
inline constexpr const char* kNotOnThisThread =
    "windows are shown on one thread of a program without a Qt application, and this is another";

// Logs that the named window was not shown and why.
void LogNoWindow(std::string_view window, std::string_view whyNot);

}  // namespace seal
