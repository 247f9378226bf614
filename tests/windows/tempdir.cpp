// TempDir on Windows: the C runtime has no mkdtemp, so a random name is
// claimed with CreateDirectoryW, which fails when the name exists.
#include "tests/support/tempdir.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace seal::test {

// Up to 100 random names under the system temp folder are tried. CreateDirectoryW returns nonzero
// only when this call created the folder, so two instances never share one; a name that already
// exists fails and the next number is tried. After the hundredth failure the constructor throws.
TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() / ("sealtest-" + std::to_string(random()));
        if (CreateDirectoryW(candidate.c_str(), nullptr) != 0) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

// Errors are swallowed so the destructor never throws; remove_all deletes the folder with every
// file write() put in it.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // Missing parent folders were created just above; trunc replaces an earlier file of the same
    // relative name.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::string TempDir::read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Binary mode keeps the bytes as written; a file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace seal::test
