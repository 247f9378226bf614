#include "platform/filesearch.h"

#include <algorithm>
#include <fnmatch.h>
#include <system_error>

namespace seal {

bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase) {
    // Only '*' and '?' are wildcards here; brackets and backslashes are plain
    // characters, as in the folder searches the records were written for.
    std::string escaped;
    for (const char c : pattern) {
        if (c == '[' || c == ']' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    const int flags = FNM_PERIOD | (ignoreCase ? FNM_CASEFOLD : 0);
    return fnmatch(escaped.c_str(), std::string(name).c_str(), flags) == 0;
}

std::vector<std::filesystem::path> findFiles(const std::filesystem::path& folder, std::string_view pattern,
                                             bool ignoreCase) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return found;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') {
            continue;
        }
        std::error_code statError;
        // symlink_status: a link is not a filed record even when it points to one.
        if (!std::filesystem::is_regular_file(entry.symlink_status(statError)) || statError) {
            continue;
        }
        if (entry.file_size(statError) == 0 || statError) {
            continue;
        }
        if (wildcardMatch(pattern, name, ignoreCase)) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace seal
