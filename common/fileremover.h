#pragma once

// A working file removed when the owner goes out of scope, whichever way
// that happens.

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace seal::station {

class FileRemover {
public:
    explicit FileRemover(std::string path) : path_(std::move(path)) {}
    ~FileRemover() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    FileRemover(const FileRemover&) = delete;
    FileRemover& operator=(const FileRemover&) = delete;

private:
    std::string path_;
};

}  // namespace seal::station
