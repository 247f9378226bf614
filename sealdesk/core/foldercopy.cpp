/*
 * Creates folders and copies a directory tree without overwriting. Iteration errors land in one
 * error_code, which breaks the loop and becomes a std::runtime_error after it.
 */
#include "sealdesk/core/foldercopy.h"

#include <stdexcept>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace seal::station {

void MakeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // The is_directory check makes a path that exists as something other than a folder fail, even
    // when no error code was set.
    if (error || !fs::is_directory(folder)) {
        throw std::runtime_error("cannot create folder " + folder.string() + ": " + error.message());
    }
}

void CopyFolderTree(const fs::path& from, const fs::path& to) {
    std::error_code error;
    if (!fs::is_directory(from, error)) {
        throw std::runtime_error("no folder " + from.string());
    }
    MakeFolder(to);
    for (auto it = fs::recursive_directory_iterator(from, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error) {
            break;
        }
        const auto target = to / fs::relative(it->path(), from);
        if (it->is_directory()) {
            MakeFolder(target);
        } else if (it->is_regular_file() && !fs::exists(target) && !copyFile(it->path(), target, true) &&
                   !fs::exists(target)) {
            throw std::runtime_error("cannot copy " + it->path().string() + " to " + target.string());
        }
    }
    if (error) {
        throw std::runtime_error("cannot read folder " + from.string() + ": " + error.message());
    }
}

}  // namespace seal::station
