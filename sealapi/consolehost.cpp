/*
 * Builds the table of callbacks handed to the window plugin: texts, form and configuration values,
 * views of the registry, logging, the two reports and file saving. Each entry treats a null C
 * string as empty. Text goes back through the caller's sink with an explicit length, not as a
 * return value. Every body runs inside guarded, so an exception becomes that entry's failure value
 * instead of crossing into the plugin. The table is a function-local static, built on first use
 * and kept for the rest of the process.
 */
#include "sealapi/consolehost.h"

#include <string>
#include <string_view>

#include "common/locale.h"
#include "common/pubfunc.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "sealapi/consolereports.h"
#include "sealapi/dllconfig.h"
#include "sealapi/registry.h"
#include "sealapi/settings.h"

namespace seal {
namespace {

std::string in(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

// The string belongs to the caller, so the pointer handed to the sink is valid only during this
// call.
void give(SealTextSink sink, void* ctx, const std::string& text) { sink(ctx, text.data(), text.size()); }

// Every entry point below runs in the plugin's call; nothing may throw out of it.
template <typename Result, typename Body>
Result guarded(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

void text(const char* name, SealTextSink sink, void* ctx) {
    guarded(0, [&] {
        give(sink, ctx, Text(in(name)));
        return 0;
    });
}

void formText(const char* form, const char* key, const char* fallback, SealTextSink sink, void* ctx) {
    guarded(0, [&] {
        // value starts as the fallback and is passed for LoadSectionText to overwrite.
        std::string value = in(fallback);
        LoadSectionText(in(form), in(key), value);
        give(sink, ctx, value);
        return 0;
    });
}

void configRead(const char* section, const char* key, const char* fallback, SealTextSink sink, void* ctx) {
    guarded(0, [&] {
        give(sink, ctx, IniFile(DllConfigPath()).readString(in(section), in(key), in(fallback)));
        return 0;
    });
}

int32_t configWrite(const char* section, const char* key, const char* value) {
    return guarded(-1, [&] { return WriteDllConfigValue(in(section), in(key), in(value)) ? 0 : -1; });
}

int32_t configWriteRegistry() {
    return guarded(-1, [] { return SaveRegistryToDllConfig() ? 0 : -1; });
}

void serials(SealTextSink sink, void* ctx) {
    guarded(0, [&] {
        std::string list;
        for (const auto& entry : Registry().Entries()) {
            // Serials are joined by tabs with no leading or trailing tab: entries A and B give
            // "A\tB", and an empty registry gives an empty text.
            list += (list.empty() ? "" : "\t") + entry.EsdNo.text();
        }
        give(sink, ctx, list);
        return 0;
    });
}

int64_t lastZSend(const char* serial) {
    return guarded(int64_t{-1}, [&] {
        const auto entry = Registry().Find(EsdSerial::Trimmed(in(serial)));
        // -1 stands both for an unknown serial and, through guarded, for any exception.
        return entry ? static_cast<int64_t>(entry->lastZSend) : int64_t{-1};
    });
}

int32_t hasAesKey(const char* serial) {
    return guarded(0, [&] {
        const auto entry = Registry().Find(EsdSerial::Trimmed(in(serial)));
        // Only whether a key exists is reported; the key itself is never handed to the plugin.
        return entry && !entry->aesKey.empty() ? 1 : 0;
    });
}

int32_t hasGsisUrl() {
    return guarded(0, [] { return CurrentSettings().gsisUrl.empty() ? 0 : 1; });
}

void log(const char* line) {
    guarded(0, [&] {
        LogLine(in(line));
        return 0;
    });
}

void eReport(const SealReportQuery* query, SealRowSink sink, void* ctx) {
    guarded(0, [&] {
        if (query != nullptr) {
            ConsoleEReport(*query, sink, ctx);
        }
        return 0;
    });
}

int32_t finReport(const SealReportQuery* query, int32_t print, SealRowSink sink, void* ctx) {
    return guarded(-1, [&] { return query != nullptr ? ConsoleFinReport(*query, print != 0, sink, ctx) : -1; });
}

int32_t saveFile(const char* path, const char* bytes, size_t length) {
    return guarded(-1, [&] {
        // A null path fails, and null bytes are accepted only together with length zero, which
        // gives empty content.
        if (path == nullptr || (bytes == nullptr && length != 0)) {
            return -1;
        }
        const std::string_view content = length != 0 ? std::string_view(bytes, length) : std::string_view();
        return writeFileReplacing(path, content, kOwnerOnlyMode) ? 0 : -1;
    });
}

}  // namespace

const SealConsoleHost& ConsoleHost() {
    // Aggregate initialisation: the order of these functions must follow the field order of
    // SealConsoleHost.
    static const SealConsoleHost host{SEAL_CONSOLE_ABI_VERSION, text, formText, configRead, configWrite,
                                      configWriteRegistry, serials, lastZSend, hasAesKey, hasGsisUrl, log,
                                      eReport, finReport, saveFile};
    return host;
}

}  // namespace seal
