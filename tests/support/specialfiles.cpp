/*
 * Creates non-regular files in a test folder and records each one's kind, path and type, so that
 * untouched can later compare what is there with what was made.
 */
#include "tests/support/specialfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace seal::test {

bool SpecialFile::untouched() const {
    std::error_code error;
    // symlink_status checks the link itself rather than its target, and a missing path reports a
    // type unlike any recorded one.
    return std::filesystem::symlink_status(path, error).type() == type;
}

std::vector<SpecialFile> MakeSpecialFiles(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<SpecialFile> files;
    const fs::path fifo = folder / "fifo";
    // EXPECT_EQ records a failure but goes on, so the FIFO is still listed.
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    files.push_back({"FIFO", fifo, fs::file_type::fifo});
    const fs::path link = folder / "link-to-fifo";
    fs::create_symlink(fifo, link);
    files.push_back({"link to a FIFO", link, fs::file_type::symlink});
    const fs::path subfolder = folder / "folder";
    fs::create_directory(subfolder);
    files.push_back({"folder", subfolder, fs::file_type::directory});
    // Creating a character device node needs root, so the device is added only then.
    if (::geteuid() == 0) {
        const fs::path node = folder / "null";
        EXPECT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        files.push_back({"character device", node, fs::file_type::character});
    }
    return files;
}

}  // namespace seal::test
