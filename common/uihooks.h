#pragma once

// What the library shows a person: the self-closing box with an ESD's text and
// the yes/no question (the Z report's "No sign data" question). The core never
// opens a window itself; a front end installs its own hooks, and a host
// without a screen keeps the default, which logs and answers by policy.

#include <chrono>
#include <memory>
#include <string_view>

namespace seal {

inline constexpr std::string_view kInfoCaption = "Information";
// The ESD message box closes itself this long after it is shown, as if OK had been pressed.
inline constexpr std::chrono::milliseconds kEsdMessageAutoClose{5000};

class UiHooks {
public:
    virtual ~UiHooks() = default;
    // Shows text in a box with the caption that closes itself after autoClose.
    virtual void inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) = 0;
    // Asks a yes/no question (question icon); true for Yes.
    virtual bool askYesNo(std::string_view question, std::string_view caption) = 0;
};

// For hosts without a screen: every text and question goes to the log (LogLine)
// together with the answer given, which is the configured one (Yes by default).
class HeadlessUiHooks final : public UiHooks {
public:
    explicit HeadlessUiHooks(bool answer = true) : answer_(answer) {}
    void inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) override;
    bool askYesNo(std::string_view question, std::string_view caption) override;

private:
    bool answer_;
};

// The process-wide hooks. Never empty: a HeadlessUiHooks answering Yes until a
// front end installs its own; installing nullptr restores that default.
// Thread-safe; a caller keeps the hooks it got alive while it uses them.
void SetUiHooks(std::shared_ptr<UiHooks> hooks);
std::shared_ptr<UiHooks> GetUiHooks();

}  // namespace seal
