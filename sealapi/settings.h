#pragma once

// The library-wide settings, one set per process, set by the setting exports
// and read by the device exports (each takes a copy for its whole call).

#include <functional>
#include <string>
#include <vector>

namespace seal {

inline constexpr const char* kDefaultProblemFolder = "PROBLEM";

struct LibrarySettings {
    std::string abcFolder;        // ends with "/" when not empty
    std::string abcBackupFolder;  // ends with "/" when not empty
    std::string gsisUrl;
    std::string problemFolder;  // empty until a sign-parameter export sets it
    int testMode = 0;
    std::vector<std::string> uncheckList;
    char decimalSeparator = '.';
    std::string noSignQuestion = "No sign data,Do you want to print?";
    std::string noSignCaption = "Information";

    // Both record folders set and existing: only then may record files be written.
    bool RecordFoldersUsable() const;
};

LibrarySettings CurrentSettings();
// Applies a change under the settings lock.
void UpdateSettings(const std::function<void(LibrarySettings&)>& change);

}  // namespace seal
