#include "sealapi/consoleplugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "sealapi/consolehost.h"

namespace seal {
namespace {

constexpr const char* kPluginFile = "libsealapi-console.so";

bool displayPresent() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

// The folder of the file that holds this code: libsealapi itself.
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ownFolder), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

struct LoadedPlugin {
    SealConsolePlugin table{};
    bool usable = false;
    std::string whyNot;
};

LoadedPlugin load() {
    LoadedPlugin loaded;
    std::vector<std::string> candidates;
    if (const std::string folder = ownFolder(); !folder.empty()) {
        candidates.push_back(folder + kPluginFile);
    }
    candidates.push_back(std::string(SEALAPI_CONSOLE_INSTALL_DIR) + "/" + kPluginFile);
    std::string errors;
    for (const auto& path : candidates) {
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = dlerror();
            errors += (errors.empty() ? "" : "; ") + std::string(error != nullptr ? error : path);
            continue;
        }
        // The plugin stays loaded for the rest of the process: Qt cannot be unloaded cleanly.
        const auto entry = reinterpret_cast<SealConsoleEntry>(dlsym(handle, SEAL_CONSOLE_ENTRY));
        if (entry == nullptr) {
            loaded.whyNot = path + " has no " SEAL_CONSOLE_ENTRY;
            return loaded;
        }
        loaded.table.version = SEAL_CONSOLE_ABI_VERSION;
        if (entry(&ConsoleHost(), &loaded.table) != 0 || loaded.table.version != SEAL_CONSOLE_ABI_VERSION) {
            loaded.whyNot = path + " is of another interface version";
            return loaded;
        }
        loaded.usable = true;
        return loaded;
    }
    loaded.whyNot = "no window plugin: " + errors;
    return loaded;
}

}  // namespace

const SealConsolePlugin* ConsolePlugin(std::string& whyNot) {
    if (!displayPresent()) {
        whyNot = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
        return nullptr;
    }
    static std::once_flag once;
    static LoadedPlugin plugin;
    std::call_once(once, [] { plugin = load(); });
    if (!plugin.usable) {
        whyNot = plugin.whyNot;
        return nullptr;
    }
    return &plugin.table;
}

}  // namespace seal
