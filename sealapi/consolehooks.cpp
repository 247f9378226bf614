/*
 * Sends each message box and yes/no question to the window plugin when ConsolePlugin returns one
 * and the plugin shows the window. Otherwise it logs why no window appeared and lets the headless
 * hooks answer. When a plugin returns SEAL_CONSOLE_NOT_SHOWN, the cause is taken to be the thread
 * rule.
 */
#include "sealapi/consolehooks.h"

#include <string>

#include "common/pubfunc.h"
#include "sealapi/consoleplugin.h"

namespace seal {

void LogNoWindow(std::string_view window, std::string_view whyNot) {
    LogLine("No window for " + std::string(window) + ": " + std::string(whyNot));
}

void ConsoleUiHooks::inform(std::string_view text, std::string_view caption, std::chrono::milliseconds autoClose) {
    std::string whyNot;
    if (const SealConsolePlugin* plugin = ConsolePlugin(whyNot)) {
        if (plugin->inform(std::string(text).c_str(), std::string(caption).c_str(),
                           static_cast<int32_t>(autoClose.count())) != SEAL_CONSOLE_NOT_SHOWN) {
            return;
        }
        // The plugin exists but did not show the window, so the reason would otherwise be left
        // empty in the log line.
        whyNot = kNotOnThisThread;
    }
    LogNoWindow(caption, whyNot);
    headless_.inform(text, caption, autoClose);
}

bool ConsoleUiHooks::askYesNo(std::string_view question, std::string_view caption) {
    std::string whyNot;
    if (const SealConsolePlugin* plugin = ConsolePlugin(whyNot)) {
        const int32_t answer = plugin->askYesNo(std::string(question).c_str(), std::string(caption).c_str());
        if (answer != SEAL_CONSOLE_NOT_SHOWN) {
            // Any shown answer other than zero counts as yes.
            return answer != 0;
        }
        whyNot = kNotOnThisThread;
    }
    LogNoWindow(caption, whyNot);
    return headless_.askYesNo(question, caption);
}

}  // namespace seal
