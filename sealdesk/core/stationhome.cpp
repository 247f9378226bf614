#include "sealdesk/core/stationhome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace seal::station {
namespace {

void makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        throw std::runtime_error("cannot create folder " + folder.string() + ": " + error.message());
    }
}

}  // namespace

std::string InstalledDataFolder() {
    if (const char* data = std::getenv("SEALDESK_DATA"); data != nullptr && *data != '\0') {
        return withTrailingSlash(data);
    }
    std::error_code error;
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
    makeFolder(root);
    for (const char* folder : {"Data", "Temp", "PDFs"}) {
        makeFolder(root / folder);
    }
    std::error_code error;
    if (dataFolder.empty() || !fs::is_directory(dataFolder, error)) {
        return;
    }
    for (auto it = fs::recursive_directory_iterator(dataFolder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const auto relative = fs::relative(it->path(), dataFolder);
        const auto target = root / relative;
        if (it->is_directory()) {
            makeFolder(target);
        } else if (it->is_regular_file() && !fs::exists(target)) {
            // skip_existing: a file the station already has (its database, a
            // language file it edited) stays as it is.
            fs::copy_file(it->path(), target, fs::copy_options::skip_existing);
        }
    }
}

}  // namespace seal::station
