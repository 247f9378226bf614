/*
 * Checks LogPage, which holds log lines in memory and writes them to a Log_ file under the
 * folder's Log directory. add returns an empty path until a line goes past the page's limit; it
 * then saves every held line, that one included, and empties the page. save writes without
 * emptying, and lines stay held when the Log folder cannot be made.
 */
#include "sealdesk/core/logpage.h"

#include <gtest/gtest.h>

#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/tempdir.h"

namespace {

using seal::station::LogPage;

// The default limit is 20000: those adds return nothing, and the 20001st saves all 20001 lines.
TEST(LogPage, TheLineOverTheLimitSavesThePageAndEmptiesIt) {
    seal::test::TempDir temp;
    LogPage page(temp.folder());
    for (int i = 1; i <= 20000; ++i) {
        ASSERT_TRUE(page.add("line " + std::to_string(i)).empty());
    }
    const std::string saved = page.add("line 20001");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(page.size(), 0u);
    const auto lines = seal::test::SavedLogLines(temp.folder());
    ASSERT_EQ(lines.size(), 20001u);
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), "line 20001");
    EXPECT_NE(saved.find("/Log/"), std::string::npos);
    EXPECT_NE(saved.find("/Log_"), std::string::npos);
}

TEST(LogPage, AnEmptyPageSavesNothingAndAFullOneKeepsItsLinesWhenSaved) {
    seal::test::TempDir temp;
    LogPage page(temp.folder(), 5);
    EXPECT_TRUE(page.save().empty());
    page.add("one");
    EXPECT_FALSE(page.save().empty());
    EXPECT_EQ(page.size(), 1u);
}

// A file named Log blocks the folder, so the third line, past the limit of 2, gets no path and all
// three lines stay held.
TEST(LogPage, ALogFolderThatCannotBeMadeKeepsTheLines) {
    seal::test::TempDir temp;
    temp.write("Log", "a file where the folder should be");
    LogPage page(temp.folder(), 2);
    page.add("a");
    page.add("b");
    EXPECT_TRUE(page.add("c").empty());
    EXPECT_EQ(page.size(), 3u);
}

}  // namespace
