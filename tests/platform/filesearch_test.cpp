/*
 * Tests findFiles, which lists the matching non-empty regular files directly inside one folder,
 * and wildcardMatch, the folder-search pattern match it uses. Only * and ? are wildcards, the case
 * is optionally ignored, and hidden names are not matched by *.
 */
#include "platform/filesearch.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace seal {
namespace {

// Keeps only the file names, so the expected list can be written without the temporary folder's
// path; the comparison also fixes the order findFiles returns.
std::vector<std::string> names(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> result;
    for (const auto& file : files) {
        result.push_back(file.filename().string());
    }
    return result;
}

TEST(FileSearchTest, ListsOnlyFiledRecordsOfOneFolder) {
    test::TempDir dir;
    dir.write("ER1_b.txt", "x");
    dir.write("ER2_b.txt", "x");
    dir.write("empty_b.txt", "");
    dir.write(".hidden_b.txt", "x");
    dir.write("sub/ER3_b.txt", "x");
    std::filesystem::create_directory(dir.path() / "folder_b.txt");
    std::filesystem::create_symlink(dir.path() / "ER1_b.txt", dir.path() / "link_b.txt");
    dir.write("ER1_e.txt", "x");

    // An empty file, a hidden file, a file in a subfolder, a folder whose name matches, a symlink
    // and an _e file are all left out.
    EXPECT_EQ(names(findFiles(dir.path(), "*_b.txt")), (std::vector<std::string>{"ER1_b.txt", "ER2_b.txt"}));
}

TEST(FileSearchTest, WildcardsMatchLikeFolderSearches) {
    struct Case {
        const char* pattern;
        const char* name;
        bool ignoreCase;
        bool match;
    } cases[] = {
        {"Command*.txt", "Command0001.txt", false, true},
        {"Command*.txt", "command0001.TXT", false, false},
        {"Command*.txt", "command0001.TXT", true, true},
        {"ER?_b.txt", "ER1_b.txt", false, true},
        {"ER?_b.txt", "ER12_b.txt", false, false},
        {"[a].txt", "[a].txt", false, true},  // brackets are plain characters
        {"*", ".hidden", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcardMatch(c.pattern, c.name, c.ignoreCase), c.match) << c.pattern << " " << c.name;
    }
}

TEST(FileSearchTest, MissingFolderListsNothing) {
    test::TempDir dir;
    // A folder that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(findFiles(dir.path() / "absent", "*").empty());
}

}  // namespace
}  // namespace seal
