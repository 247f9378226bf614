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

// A file handed in from outside is read only when its own name is a regular
// file within the limit: a link to a readable file, a FIFO (which must not
// hold the reader) and a folder are all refused.
TEST(FilesTest, RegularFileReadRefusesLinksSpecialFilesAndOversize) {
    test::TempDir dir;
    const auto secret = dir.write("secret.db", "keys");
    const auto plain = dir.write("plain.txt", "invoice");
    std::filesystem::create_symlink(secret, dir.path() / "link.txt");
    struct Case {
        std::filesystem::path file;
        std::uintmax_t limit;
        RegularFileProblem problem;
        std::optional<std::string> bytes;
    };
    std::vector<Case> cases = {
        {plain, 7, RegularFileProblem::None, "invoice"},
        {plain, 6, RegularFileProblem::TooLarge, std::nullopt},
        {dir.path() / "link.txt", 100, RegularFileProblem::Link, std::nullopt},
        {dir.path() / "missing.txt", 100, RegularFileProblem::Unreadable, std::nullopt},
    };
    for (const auto& special : test::MakeSpecialFiles(dir.path())) {
        const auto problem = special.type == std::filesystem::file_type::symlink ? RegularFileProblem::Link
                                                                                : RegularFileProblem::NotRegular;
        cases.push_back({special.path, 100, problem, std::nullopt});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(regularFileProblem(c.file, c.limit), c.problem);
        EXPECT_EQ(readRegularFile(c.file, c.limit), c.bytes);
    }
}

// The writes' own working names do not grow with the target's, so any name
// the system takes can be written; copies are the owner's alone.
TEST(FilesTest, LongestNamesAreWrittenAndCopiesAreOwnerOnly) {
    test::TempDir dir;
    const auto longest = dir.path() / std::string(255, 'n');
    EXPECT_TRUE(writeFileExclusive(longest, "a"));
    EXPECT_TRUE(writeFileReplacing(longest, "b"));
    ASSERT_TRUE(std::filesystem::remove(longest));
    const auto source = dir.write("source.txt", "copied");
    std::filesystem::permissions(source, std::filesystem::perms(0644));
    for (const bool failIfExists : {true, false}) {
        SCOPED_TRACE(failIfExists);
        ASSERT_TRUE(copyFile(source, longest, failIfExists));
        EXPECT_EQ(std::filesystem::status(longest).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(kOwnerOnlyMode));
        std::filesystem::remove(longest);
    }
}

}  // namespace
}  // namespace seal
