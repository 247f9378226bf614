#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace seal::test {

// A name in the file system that is no regular file: an output must never
// replace it.
struct SpecialFile {
    std::string kind;
    std::filesystem::path path;
    std::filesystem::file_type type;

    // Still there and still what it was.
    bool untouched() const;
};

// Makes them in the folder: a FIFO, a folder, a symbolic link to the FIFO and,
// when the tests run as root, a character device node with the numbers of
// /dev/null (never the system's own nodes: a fault would replace them).
std::vector<SpecialFile> MakeSpecialFiles(const std::filesystem::path& folder);

}  // namespace seal::test
