/*
 * Finds the folder the program's data was installed into, and builds a station home from it. It
 * makes the home's folders and copies the data tree over them.
 */
#include "sealdesk/core/stationhome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/paths.h"
#include "sealdesk/core/foldercopy.h"

namespace fs = std::filesystem;

namespace seal::station {

std::string InstalledDataFolder() {
    // An empty SEALDESK_DATA counts as unset.
    if (const char* data = std::getenv("SEALDESK_DATA"); data != nullptr && *data != '\0') {
        return withTrailingSlash(data);
    }
    std::error_code error;
    // The running program's path decides: for /usr/bin/sealdesk the folder tried is
    // /usr/share/sealdesk; if the link cannot be read or that folder is absent, the build tree's
    // data folder is used.
    const auto exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto installed = exe.parent_path().parent_path() / "share" / "sealdesk";
        if (fs::is_directory(installed, error)) {
            return withTrailingSlash(installed.string());
        }
    }
    return withTrailingSlash(SEAL_BUILD_DATA_DIR);
}

void SeedHome(const std::string& home, const std::string& dataFolder) {
    const fs::path root(home);
    // The empty name makes the home itself first, so the three sub-folders have their parent.
    for (const char* folder : {"", "Data", "Temp", "PDFs"}) {
        MakeFolder(root / folder);
    }
    std::error_code error;
    // An empty or missing dataFolder leaves a home holding only its four folders.
    if (!dataFolder.empty() && fs::is_directory(dataFolder, error)) {
        // A file the station already has (its database, a language file it
        // edited) stays as it is.
        CopyFolderTree(dataFolder, root);
    }
}

}  // namespace seal::station
