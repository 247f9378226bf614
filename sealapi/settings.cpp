/*
 * Holds one LibrarySettings per process behind a mutex; CurrentSettings returns a copy and
 * UpdateSettings applies a change under the same lock.
 */
#include "sealapi/settings.h"

#include <filesystem>
#include <mutex>

namespace seal {
namespace {

struct Holder {
    std::mutex mutex;
    LibrarySettings settings;
};

Holder& holder() {
    static Holder instance;
    return instance;
}

bool isFolder(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path count as no folder instead of
    // throwing.
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

bool LibrarySettings::RecordFoldersUsable() const { return isFolder(abcFolder) && isFolder(abcBackupFolder); }

LibrarySettings CurrentSettings() {
    std::lock_guard lock(holder().mutex);
    return holder().settings;
}

void UpdateSettings(const std::function<void(LibrarySettings&)>& change) {
    std::lock_guard lock(holder().mutex);
    change(holder().settings);
}

}  // namespace seal
