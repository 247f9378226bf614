#include "platform/files.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace seal
