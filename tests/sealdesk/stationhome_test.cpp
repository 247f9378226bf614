/*
 * Checks SeedHome, which fills a station home from a shared data folder. The first test seeds a
 * home that does not exist yet, then seeds again after one copied file was edited and a new file
 * added to the shared folder; the second passes a home under a regular file and expects a
 * runtime_error naming that path.
 */
#include "sealdesk/core/stationhome.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/tempdir.h"

namespace fs = std::filesystem;
using seal::test::TempDir;

namespace {

TEST(StationHome, SeedsANewHomeAndKeepsWhatAnOldHomeChanged) {
    TempDir temp;
    const fs::path data = temp.path() / "share";
    temp.write("share/Df/sealdata.db", "template");
    temp.write("share/Sealdesk_en.lng", "[General]\n");
    const fs::path home = temp.path() / "home";

    // Both folders are passed with a trailing slash.
    seal::station::SeedHome(home.string() + "/", data.string() + "/");
    EXPECT_EQ(TempDir::read(home / "Df" / "sealdata.db"), "template");
    EXPECT_EQ(TempDir::read(home / "Sealdesk_en.lng"), "[General]\n");
    for (const char* folder : {"Data", "Temp", "PDFs"}) {
        EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
    }

    temp.write("home/Sealdesk_en.lng", "edited");
    temp.write("share/Sealdesk_gk.lng", "new");
    seal::station::SeedHome(home.string() + "/", data.string() + "/");
    EXPECT_EQ(TempDir::read(home / "Sealdesk_en.lng"), "edited");
    EXPECT_EQ(TempDir::read(home / "Sealdesk_gk.lng"), "new");
}

TEST(StationHome, AHomeThatCannotBeMadeIsReportedWithItsPath) {
    TempDir temp;
    temp.write("file", "x");
    try {
        seal::station::SeedHome((temp.path() / "file" / "home").string(), "");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("file/home"), std::string::npos) << error.what();
    }
}

}  // namespace
