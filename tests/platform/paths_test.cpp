/*
 * Checks the path helpers. It covers which names may serve as one path component and folders
 * ending in exactly one slash. It also covers how an over-long name part is cut and how the
 * station home and host program folder are chosen from an argument or the environment.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace seal {
namespace {

TEST(PathsTest, SafePathComponents) {
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        {"ER012345678", true}, {"0007", true},       {"doc(1).pdf", true}, {"", false},
        {".", false},          {"..", false},        {"../ER1", false},    {"ER/1", false},
        {"ER\\1", false},      {std::string("E\0R", 3), false},            {"ER\n1", false},
    };
    // Empty and dot names, either slash, an embedded NUL and a newline are all refused.
    for (const auto& c : cases) {
        EXPECT_EQ(isSafePathComponent(c.name), c.safe) << c.name;
    }
}

TEST(PathsTest, FoldersEndWithOneSlash) {
    EXPECT_EQ(withTrailingSlash("/a/b"), "/a/b/");
    EXPECT_EQ(withTrailingSlash("/a/b//"), "/a/b/");
    EXPECT_EQ(withTrailingSlash("/"), "/");
    // An empty folder stays empty rather than becoming the root.
    EXPECT_EQ(withTrailingSlash(""), "");
}

// A part that fits is kept; a longer one is cut to the room and told apart
// from another long part by the hash of the whole.
TEST(PathsTest, LongNamePartsAreCutToTheirRoom) {
    const std::string longA = std::string(300, 'x') + "A";
    const std::string longB = std::string(300, 'x') + "B";
    EXPECT_EQ(fitNamePart("Invoice0001", 11), "Invoice0001");
    EXPECT_EQ(fitNamePart(longA, kMaxFileName).size(), kMaxFileName);
    // With room for 20, eleven characters of the name and a '~' are kept, and the remaining eight
    // are left for the hash of the whole name.
    EXPECT_EQ(fitNamePart(longA, 20).substr(0, 12), "xxxxxxxxxxx~");
    EXPECT_NE(fitNamePart(longA, 20), fitNamePart(longB, 20));
    EXPECT_EQ(fitNamePart(longA, 20), fitNamePart(longA, 20)) << "the same name every time";
}

TEST(PathsTest, HomeChoiceOrder) {
    ::setenv("SEALDESK_HOME", "/srv/station", 1);
    // An explicit argument wins over SEALDESK_HOME; without either, the home is
    // .local/share/sealdesk under HOME.
    EXPECT_EQ(stationHome(std::string("/opt/home")), "/opt/home/");
    EXPECT_EQ(stationHome(), "/srv/station/");
    ::unsetenv("SEALDESK_HOME");
    ::setenv("HOME", "/home/shop", 1);
    EXPECT_EQ(stationHome(), "/home/shop/.local/share/sealdesk/");

    ::setenv("SEALAPI_HOME", "/srv/api", 1);
    EXPECT_EQ(hostProgramFolder(), "/srv/api/");
    ::unsetenv("SEALAPI_HOME");
    // Without SEALAPI_HOME the folder depends on the environment, so only the trailing slash is
    // checked.
    EXPECT_EQ(hostProgramFolder().back(), '/');
}

}  // namespace
}  // namespace seal
