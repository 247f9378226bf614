// Exports of the registry, the library settings, the log target and the
// information read.

#include <algorithm>
#include <cctype>
#include <thread>

#include "common/locale.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "sealapi/consoleplugin.h"
#include "sealapi/dllconfig.h"
#include "sealapi/devicecall.h"
#include "sealapi/exportguard.h"
#include "sealapi/sealapi.h"

using namespace seal;

namespace {

// The device needs a pause between registrations; callers rely on it.
constexpr std::chrono::milliseconds kRegistrationPause{1000};
// The pause is waited out in 10 ms steps, roughly a hundred polls for one second, and time is both
// read and slept through the same library Clock.
constexpr std::chrono::milliseconds kPausePoll{10};

void waitRegistrationPause() {
    Clock& clock = LibraryClock();
    const auto until = clock.now() + kRegistrationPause;
    while (clock.now() < until) {
        clock.sleepFor(kPausePoll);
    }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false on differing lengths, and each char goes through
    // unsigned char because std::tolower on a negative char is undefined.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The problem argument decides the problem folder: nullopt keeps the current one and fills in the
// default only if none is set, an empty string resets it to the default, and any other name
// replaces it.
int32_t setSignFolders(const char* abc, const char* backup, const char* url, const std::optional<std::string>& problem) {
    // Both folders are stored with a trailing slash; the URL is kept as given.
    const std::string abcFolder = withTrailingSlash(In(abc));
    const std::string backupFolder = withTrailingSlash(In(backup));
    const std::string gsisUrl = In(url);
    UpdateSettings([&](LibrarySettings& settings) {
        settings.abcFolder = abcFolder;
        settings.abcBackupFolder = backupFolder;
        settings.gsisUrl = gsisUrl;
        if (problem) {
            settings.problemFolder = problem->empty() ? kDefaultProblemFolder : *problem;
        } else if (settings.problemFolder.empty()) {
            settings.problemFolder = kDefaultProblemFolder;
        }
    });
    return 0;
}

}  // namespace

extern "C" {

// Nothing is created; the export answers 1 on every call.
SEALAPI_API int32_t SEALAPI_CALL CreateCommObj(void) { return 1; }

SEALAPI_API int32_t SEALAPI_CALL FreeCommObj(void) {
    // Answers 1 both on success and when freeing throws.
    return Guarded(1, [] {
        Registry().FreeUsbClients();
        return 1;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetCommParam(const char* esdNo, const char* ipAddr, int32_t port, const char* aesKey,
                                              int32_t kind) {
    return Guarded(0, [&] {
        const EsdSerial serial = TrimmedSerial(esdNo);
        const std::string address = In(ipAddr);
        const std::string key = In(aesKey);
        // The pause comes before each registration, so every call takes at least a second, even
        // one that repeats earlier arguments.
        waitRegistrationPause();
        // Port and kind are cast to unsigned: a port of -1 arrives as 4294967295.
        Registry().Register(serial, address, static_cast<std::uint32_t>(port), key, static_cast<std::uint32_t>(kind));
        return 0;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetSignParam(const char* abcFolder, const char* abcBackupFolder, const char* gsisUrl) {
    return Guarded(-1, [&] { return setSignFolders(abcFolder, abcBackupFolder, gsisUrl, std::nullopt); });
}

SEALAPI_API int32_t SEALAPI_CALL SetSignParamEx(const char* abcFolder, const char* abcBackupFolder, const char* gsisUrl,
                                                const char* problemFolder) {
    return Guarded(-1, [&] {
        // The problem folder becomes a path component of every test record.
        const std::string problem = In(problemFolder);
        // An empty name is let through and becomes the default folder in setSignFolders; only a
        // non-empty name must pass the path component check.
        if (!problem.empty() && !isSafePathComponent(problem)) {
            LogLine("SetSignParamEx: problem folder refused: not a plain folder name");
            return -1;
        }
        return setSignFolders(abcFolder, abcBackupFolder, gsisUrl, problem);
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetTestMode(int32_t mode) {
    return Guarded(-1, [&] {
        UpdateSettings([&](LibrarySettings& settings) { settings.testMode = mode; });
        return 0;
    });
}

SEALAPI_API void SEALAPI_CALL SetDecimalSeperator(const char* separator) {
    Guarded(0, [&] {
        const std::string text = In(separator);
        // Only the first character counts: ",x" stores ',', while an empty or NULL text stores
        // '.'.
        UpdateSettings([&](LibrarySettings& settings) { settings.decimalSeparator = text.empty() ? '.' : text.front(); });
        return 0;
    });
}

SEALAPI_API void SEALAPI_CALL SetResStr(const char* name, const char* text) {
    Guarded(0, [&] {
        const std::string key = In(name);
        const std::string value = In(text);
        // Names match without regard to case, "SINFOCAP" as well as "sInfoCap"; any other name is
        // ignored and still answers 0.
        if (equalsNoCase(key, "sNoDataSignCfm")) {
            UpdateSettings([&](LibrarySettings& settings) { settings.noSignQuestion = value; });
        } else if (equalsNoCase(key, "sInfoCap")) {
            UpdateSettings([&](LibrarySettings& settings) { settings.noSignCaption = value; });
        }
        return 0;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetUncheckCustomerTIN(const char* codes) {
    return Guarded(-1, [&] {
        std::vector<std::string> list;
        SplitText(In(codes), ",", list);
        // Each call replaces the whole previous list instead of adding to it.
        UpdateSettings([&](LibrarySettings& settings) { settings.uncheckList = std::move(list); });
        return 0;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetPopDlgFlg(const char* esdNo, int32_t flag) {
    return Guarded(-1, [&] {
        // Only a flag of exactly 1 turns the option on; 0, 2 or -1 all turn it off. The serial
        // must match a registered one untrimmed, or the call answers -1.
        const bool found = Registry().Update(ExactSerial(esdNo), [&](TCommInfoRec& entry) { entry.flgPopDlg = flag == 1; });
        return found ? 0 : -1;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetSyncDtFlg(const char* esdNo, int32_t flag) {
    return Guarded(-1, [&] {
        const bool found = Registry().Update(ExactSerial(esdNo), [&](TCommInfoRec& entry) { entry.flgSyncDt = flag == 1; });
        return found ? 0 : -1;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetLastSendZNo(const char* esdNo, int32_t zNo) {
    return Guarded(-1, [&] {
        // A negative number wraps through the unsigned cast, so -1 is stored as 4294967295.
        return Registry().Update(ExactSerial(esdNo),
                                 [&](TCommInfoRec& entry) { entry.lastZSend = static_cast<std::uint32_t>(zNo); })
                   ? 0
                   : -1;
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetRecv(intptr_t handle) {
    return Guarded(0, [&] {
        // A zero handle leaves any current message target in place and answers 0; any other handle
        // is narrowed to int for the pipe sink.
        if (handle == 0) {
            return 0;
        }
        SetMessageTarget(std::make_shared<PipeMessageSink>(static_cast<int>(handle)));
        return 1;
    });
}

SEALAPI_API int32_t SEALAPI_CALL SetLangFile(const char* path) {
    // Qualified with seal:: so the call reaches the library's function and not this export of the
    // same name.
    return Guarded(-1, [&] { return seal::SetLangFile(In(path)); });
}

SEALAPI_API int32_t SEALAPI_CALL GetPopupControl(const char* esdNo, const char* /*unused*/) {
    return Guarded(0, [&] {
        // The configuration is reloaded on every call, so changes to it apply without restarting
        // the host.
        LoadDllConfig(DllConfigPath());
        const std::string serial(TrimBlanks(In(esdNo)));
        std::string whyNot;
        const SealConsolePlugin* plugin = ConsolePlugin(whyNot);
        // The plugin's window counts as shown unless it answers SEAL_CONSOLE_NOT_SHOWN; with no
        // plugin the hooks are used, and every path answers 0.
        if (plugin != nullptr && plugin->showConsole(serial.c_str()) != SEAL_CONSOLE_NOT_SHOWN) {
            return 0;
        }
        // Without the window: the library's hooks say what was asked for, and why no window came.
        GetUiHooks()->inform("Command Control: " + serial, "Command Control", std::chrono::milliseconds(0));
        return 0;
    });
}

SEALAPI_API int32_t SEALAPI_CALL GetEsdInfo(const char* esdNo, const char* path) {
    return Guarded(kResultNoReply, [&] {
        const std::string file = In(path);
        return CallDevice(TrimmedSerial(esdNo), [&](auto& client) {
            // Before the ESD is asked: no name, or one of something that is no
            // plain file (a device node, a FIFO), is never written.
            return mayWriteFile(file) ? client.GetEsdInfo(file, false) : kResultNoReply;
        });
    });
}

}  // extern "C"
