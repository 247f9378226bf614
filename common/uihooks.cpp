/*
 * Keeps the process-wide UiHooks behind one mutex. SetUiHooks stores whatever pointer it gets,
 * nullptr included. GetUiHooks hands back a copy of that pointer or, while none is set, one shared
 * HeadlessUiHooks answering Yes.
 */
#include "common/uihooks.h"

#include <mutex>
#include <string>

#include "common/pubfunc.h"

namespace seal {
namespace {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UiHooks>& installedHooks() {
    static std::shared_ptr<UiHooks> hooks;
    return hooks;
}

std::shared_ptr<UiHooks> defaultHooks() {
    static const auto hooks = std::make_shared<HeadlessUiHooks>(true);
    return hooks;
}

}  // namespace

// Nothing is shown, so there is nothing to close and autoClose is ignored.
void HeadlessUiHooks::inform(std::string_view text, std::string_view caption, std::chrono::milliseconds /*autoClose*/) {
    LogLine(std::string(caption) + ": " + std::string(text));
}

bool HeadlessUiHooks::askYesNo(std::string_view question, std::string_view caption) {
    LogLine(std::string(caption) + ": " + std::string(question) + " -> " + (answer_ ? "Yes" : "No"));
    return answer_;
}

void SetUiHooks(std::shared_ptr<UiHooks> hooks) {
    std::lock_guard lock(hooksMutex());
    installedHooks() = std::move(hooks);
}

std::shared_ptr<UiHooks> GetUiHooks() {
    std::lock_guard lock(hooksMutex());
    const auto& hooks = installedHooks();
    return hooks ? hooks : defaultHooks();
}

}  // namespace seal
