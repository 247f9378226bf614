#pragma once

// Making folders, and copying a folder tree without ever replacing a file.

#include <filesystem>

namespace seal::station {

// Creates the folder with its parents; throws std::runtime_error naming the
// path when it cannot be made.
void MakeFolder(const std::filesystem::path& folder);

// Copies every folder and regular file below from into to, creating what is
// missing. A file that exists in to is kept as it is: record files are legal
// records, and a tree copied onto an older copy merges into it. Throws
// std::runtime_error naming the path when a folder cannot be made or a file
// cannot be copied, or when from is not a folder.
void CopyFolderTree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace seal::station
