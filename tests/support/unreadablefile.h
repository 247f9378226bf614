#pragma once

#include <filesystem>

namespace seal::test {

// Makes a file unreadable to the calling thread while the object lives: mode
// 000, and when the tests run as root the thread also sets aside its
// capabilities that read past file modes. Capabilities belong to a thread on
// Linux, so other threads (a simulator serving the test) keep theirs. The
// destructor gives back the mode and the capabilities.
class UnreadableFile {
public:
    explicit UnreadableFile(std::filesystem::path file);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    std::filesystem::path file_;
    std::filesystem::perms mode_;
    bool overridesSetAside_ = false;
};

}  // namespace seal::test
