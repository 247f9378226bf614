#pragma once

#include <filesystem>
#include <string>

namespace seal::test {

// A fresh folder under the system temporary folder, removed with everything in
// it when the object goes away. Every fixture starts from one of these.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as text with the trailing separator the system's folder paths carry.
    std::string folder() const { return path_.string() + "/"; }

    // Writes bytes to a file below the folder, creating missing parents.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
    // Reads a whole file; an empty text when it cannot be read.
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

}  // namespace seal::test
