// The names an output must never replace, on Windows: a folder, and a
// reserved device name, which names the device in every folder.
#include "tests/support/specialfiles.h"

namespace seal::test {

bool SpecialFile::untouched() const {
    std::error_code error;
    return std::filesystem::status(path, error).type() == type;
}

std::vector<SpecialFile> MakeSpecialFiles(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<SpecialFile> files;
    const fs::path subfolder = folder / "folder";
    fs::create_directory(subfolder);
    files.push_back({"folder", subfolder, fs::file_type::directory});
    const fs::path device = folder / "NUL.txt";
    std::error_code error;
    files.push_back({"reserved device name", device, fs::status(device, error).type()});
    return files;
}

}  // namespace seal::test
