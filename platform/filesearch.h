#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace seal {

// Files of one folder (not its sub-folders) whose names match a wildcard
// pattern ('*' any run of characters, '?' one character), sorted by name.
// Only files that count as filed records are listed: regular files, not hidden
// (no leading '.'), with a size above zero. A missing folder lists nothing.
std::vector<std::filesystem::path> findFiles(const std::filesystem::path& folder, std::string_view pattern,
                                             bool ignoreCase = false);

// The same rule for one name: does the pattern match it?
bool wildcardMatch(std::string_view pattern, std::string_view name, bool ignoreCase = false);

}  // namespace seal
