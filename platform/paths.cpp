#include "platform/paths.h"

#include <cstdlib>
#include <system_error>

namespace seal {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::string withTrailingSlash(std::string_view folder) {
    std::string text(folder);
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    if (!text.empty() && text.back() != '/') {
        text.push_back('/');
    }
    return text;
}

std::string stationHome(const std::optional<std::string>& override) {
    if (override && !override->empty()) {
        return withTrailingSlash(*override);
    }
    if (auto home = environment("SEALDESK_HOME"); !home.empty()) {
        return withTrailingSlash(home);
    }
    std::string user = environment("HOME");
    if (user.empty()) {
        user = systemTempFolder();
    }
    return withTrailingSlash(user) + ".local/share/sealdesk/";
}

std::string hostProgramFolder() {
    if (auto home = environment("SEALAPI_HOME"); !home.empty()) {
        return withTrailingSlash(home);
    }
    return programFolder();
}

std::string programFolder() {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return withTrailingSlash(std::filesystem::current_path(error).string());
    }
    return withTrailingSlash(exe.parent_path().string());
}

std::string systemTempFolder() {
    auto folder = environment("TMPDIR");
    return withTrailingSlash(folder.empty() ? std::string("/tmp") : folder);
}

bool isSafePathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

}  // namespace seal
