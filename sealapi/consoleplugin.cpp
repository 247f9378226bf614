#include "sealapi/consoleplugin.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "sealapi/consolehost.h"
#include "sealapi/sealapi.h"

namespace seal {
namespace {

constexpr const char* kPluginFile = "libsealapi-console.so";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool connects(const sockaddr_un& address, socklen_t length) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

// An X display of this machine (":N", ":N.S", "unix:N") answers on its
// socket, named or abstract. Qt ends the whole program when its display
// cannot be opened, so a display that is named but not there must not reach
// it. Other forms are left to Qt.
bool localX11DisplayAnswers(const std::string& display) {
    std::string rest = display.rfind("unix:", 0) == 0 ? display.substr(4) : display;
    if (rest.empty() || rest[0] != ':') {
        return true;
    }
    const auto screen = rest.find('.', 1);  // ":N.S": the screen does not name the socket
    const std::string number = rest.substr(1, screen == std::string::npos ? std::string::npos : screen - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const std::string path = "/tmp/.X11-unix/X" + number;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (connects(address, sizeof address)) {
        return true;
    }
    sockaddr_un abstract{};
    abstract.sun_family = AF_UNIX;
    path.copy(abstract.sun_path + 1, sizeof abstract.sun_path - 2);
    return connects(abstract, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size()));
}

// Empty when a display is there to show windows on, else why not.
std::string whyNoDisplay() {
    if (environment(SEALAPI_WINDOWS_SWITCH) == "0") {
        return "the program keeps the library's windows away (" SEALAPI_WINDOWS_SWITCH "=0)";
    }
    if (!environment("WAYLAND_DISPLAY").empty()) {
        return {};
    }
    const std::string display = environment("DISPLAY");
    if (display.empty()) {
        return "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    return localX11DisplayAnswers(display) ? std::string() : "the display " + display + " does not answer";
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
    if (std::string noDisplay = whyNoDisplay(); !noDisplay.empty()) {
        whyNot = std::move(noDisplay);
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
