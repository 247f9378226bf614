#include "platform/files.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/specialfiles.h"
#include "tests/support/tempdir.h"

namespace seal {
namespace {

TEST(FilesTest, ExclusiveWriteNeverReplaces) {
    test::TempDir dir;
    const auto file = dir.path() / "rec_b.txt";
    EXPECT_TRUE(writeFileExclusive(file, "first"));
    EXPECT_FALSE(writeFileExclusive(file, "second"));
    EXPECT_EQ(test::TempDir::read(file), "first");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no leftovers";
}

TEST(FilesTest, RacingExclusiveWritesLeaveExactlyOneWinner) {
    test::TempDir dir;
    const auto file = dir.path() / "race.txt";
    std::atomic<int> winners{0};
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            if (writeFileExclusive(file, std::string(1000, static_cast<char>('a' + i)))) {
                ++winners;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(winners.load(), 1);
    const auto bytes = test::TempDir::read(file);
    EXPECT_EQ(bytes, std::string(1000, bytes.front())) << "the winner's bytes, whole";
}

// Exactly one of the two names holds the file at any moment, and a move onto
// a name in use leaves both files as they were.
TEST(FilesTest, ExclusiveMoveNeverReplaces) {
    test::TempDir dir;
    const auto staged = dir.write(".answer.staged", "new");
    const auto target = dir.path() / "answer.txt";
    EXPECT_TRUE(moveFileExclusive(staged, target));
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_EQ(test::TempDir::read(target), "new");

    const auto second = dir.write(".second.staged", "second");
    EXPECT_FALSE(moveFileExclusive(second, target));
    EXPECT_EQ(test::TempDir::read(second), "second");
    EXPECT_EQ(test::TempDir::read(target), "new");
    EXPECT_FALSE(moveFileExclusive(dir.path() / "missing", dir.path() / "other.txt"));
}

TEST(FilesTest, ReplacingWriteAndCopies) {
    test::TempDir dir;
    const auto source = dir.write("src.txt", "new");
    const auto target = dir.write("dst.txt", "old");
    EXPECT_FALSE(copyFile(source, target, true));
    EXPECT_EQ(test::TempDir::read(target), "old");
    EXPECT_TRUE(copyFile(source, target, false));
    EXPECT_EQ(test::TempDir::read(target), "new");
    EXPECT_FALSE(copyFile(dir.path() / "absent", dir.path() / "x", false));
    EXPECT_FALSE(writeFileReplacing(dir.path() / "no-folder" / "f", "x"));
    EXPECT_FALSE(readFileBytes(dir.path()));
}

// Renaming over a name replaces whatever it names: as root, a device node
// such as /dev/full became a plain file. Outputs go only where nothing is yet
// or a regular file is, and an empty name is no output at all.
TEST(FilesTest, ReplacingWriteTouchesOnlyRegularFilesAndFreeNames) {
    test::TempDir dir;
    for (const auto& special : test::MakeSpecialFiles(dir.path())) {
        SCOPED_TRACE(special.kind);
        EXPECT_FALSE(mayWriteFile(special.path));
        EXPECT_FALSE(writeFileReplacing(special.path, "x"));
        EXPECT_TRUE(special.untouched());
    }
    EXPECT_FALSE(mayWriteFile(""));
    EXPECT_FALSE(writeFileReplacing("", "x"));

    const auto regular = dir.write("regular.txt", "old");
    std::filesystem::create_symlink(regular, dir.path() / "link-to-regular");
    std::filesystem::create_symlink(dir.path() / "absent", dir.path() / "dangling");
    for (const char* name : {"regular.txt", "link-to-regular", "dangling", "new.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(mayWriteFile(dir.path() / name));
        EXPECT_TRUE(writeFileReplacing(dir.path() / name, "new"));
        EXPECT_EQ(test::TempDir::read(dir.path() / name), "new");
    }
}

}  // namespace
}  // namespace seal
