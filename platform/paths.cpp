/*
 * Works out the folders the programs use (station home, host program folder, running program
 * folder, temporary folder) from an override, environment variables, /proc/self/exe or fixed
 * fallbacks. Each result goes through withTrailingSlash, so callers can append a file name
 * directly. The file also checks that names arriving from outside form a single path component,
 * and it shortens over-long name parts with a stable hash tail.
 */
#include "platform/paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace seal {
namespace {

// An unset variable and one set to an empty text both come back empty, and callers treat both as
// not given.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

// Runs of trailing slashes collapse to one, but the loop keeps at least one character. For
// example, "a//" becomes "a" and then "a/", while "///" shrinks to "/" and gets no second slash.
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

// An empty override counts as none. When HOME is empty the temporary folder stands in for it, e.g.
// "/tmp/.local/share/sealdesk/".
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

// When /proc/self/exe cannot be read, the current working directory is used instead.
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

// The test is bytewise, so bytes of 0x80 and above (UTF-8 letters) pass. A backslash is refused
// just as a slash is.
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

// The tail is "~" plus eight hex digits, nine characters in all; tail holds ten bytes to leave
// room for the terminator. The 64-bit hash is folded to 32 bits by xoring its halves. For example,
// a 300-byte part with room 255 keeps 246 bytes plus the tail, giving 255. With room under 9, kept
// is 0 and the nine-character tail alone comes back.
std::string fitNamePart(std::string_view part, std::size_t room) {
    if (part.size() <= room) {
        return std::string(part);
    }
    // FNV-1a: the same part gives the same name in every run.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : part) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    char tail[10];
    std::snprintf(tail, sizeof tail, "~%08x", static_cast<unsigned>(hash ^ (hash >> 32)));
    const std::size_t kept = room > 9 ? room - 9 : 0;
    return std::string(part.substr(0, kept)) + tail;
}

}  // namespace seal
