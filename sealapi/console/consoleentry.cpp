// The plugin's one export: fills the window table that libsealapi calls.

#include <QString>

#include <functional>

#include "sealapi/console/commandcontrol.h"
#include "sealapi/console/esdmessagebox.h"
#include "sealapi/console/pluginhost.h"
#include "sealapi/console/reportwindows.h"
#include "sealapi/console/testscript.h"
#include "sealapi/console/uithread.h"
#include "sealapi/consoleabi.h"

namespace seal::console {
namespace {

// Every window runs modal through RunModal, with the test runner when one is asked for.
// Nothing may throw back into the library's C call.
int modal(const std::function<int()>& body) noexcept {
    // The function is noexcept and returns into the library's C code, so any exception from a
    // window or from starting the script becomes SEAL_CONSOLE_NOT_SHOWN.
    try {
        return RunModal([&] {
            // The script handle is held in a local, so it stays alive until body has returned.
            const auto script = StartTestScriptIfAsked();
            return body();
        });
    } catch (...) {
        return SEAL_CONSOLE_NOT_SHOWN;
    }
}

int32_t showConsole(const char* serial) {
    return modal([&] {
        // A null serial is treated as an empty one, which leaves no ESD selected in the combo.
        CommandControl window(FromLibraryText(serial != nullptr ? serial : ""));
        window.exec();
        return 0;
    });
}

int32_t showEReport() {
    return modal([] {
        RunEReport(nullptr);
        return 0;
    });
}

int32_t showFinancialReport() {
    return modal([] {
        RunFinancialReport(nullptr);
        return 0;
    });
}

int32_t inform(const char* text, const char* caption, int32_t autoCloseMs) {
    return modal([&] {
        ShowEsdMessage(FromLibraryText(text != nullptr ? text : ""), FromLibraryText(caption != nullptr ? caption : ""),
                       autoCloseMs);
        return 0;
    });
}

int32_t askYesNo(const char* question, const char* caption) {
    // This returns 1 for Yes and 0 for anything else, and the not-shown code if an exception
    // occurs.
    return modal([&] {
        return AskYesNo(FromLibraryText(question != nullptr ? question : ""),
                        FromLibraryText(caption != nullptr ? caption : ""))
                   ? 1
                   : 0;
    });
}

}  // namespace
}  // namespace seal::console

extern "C" __attribute__((visibility("default"))) int32_t SealConsoleOpen(const SealConsoleHost* host,
                                                                          SealConsolePlugin* plugin) {
    // Both sides must carry this build's ABI version; otherwise the call returns -1 and the plugin
    // table is left untouched.
    if (host == nullptr || plugin == nullptr || host->version != SEAL_CONSOLE_ABI_VERSION ||
        plugin->version != SEAL_CONSOLE_ABI_VERSION) {
        return -1;
    }
    // The host is stored before any function is placed in the table.
    seal::console::SetHost(host);
    plugin->showConsole = seal::console::showConsole;
    plugin->showEReport = seal::console::showEReport;
    plugin->showFinancialReport = seal::console::showFinancialReport;
    plugin->inform = seal::console::inform;
    plugin->askYesNo = seal::console::askYesNo;
    return 0;
}
