// Re-feed of a simulated ESD: the day's A files signed again into their B
// files and the day closed and filed as every Z; a day without A files is
// reported and still closed.

#include "sealdesk/closing/refeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/erule.h"
#include "platform/files.h"
#include "sealdesk/closing/zfiling.h"
#include "tests/sealdesk/zstationkit.h"

namespace {

using namespace seal::station;
using seal::test::ZStation;

// A filed E record with every amount given, as the ESD takes it.
std::string filedELine(const std::string& serial, const std::string& daily) {
    // Every amount slot is set to "0.00" before amtA is overwritten, so FullELine gets no empty
    // amount field, and amtA matches recordGt at "1.00".
    seal::TeFileRec rec;
    rec.vatRegNoIssuer = "123456789";
    rec.esdNo = serial;
    rec.dailyRegNo = daily;
    rec.zno = "0001";
    rec.recordType = "173";
    for (std::string* amount : {&rec.amtA, &rec.amtB, &rec.amtC, &rec.amtD, &rec.amtE, &rec.vatA, &rec.vatB, &rec.vatC,
                                &rec.vatD}) {
        *amount = "0.00";
    }
    rec.amtA = "1.00";
    rec.recordGt = "1.00";
    rec.currencyCode = "EUR";
    rec.sha1 = "SIG";
    return seal::FullELine(rec);
}

// Looks for an exact match among the view's info messages, not a substring, so the expected text
// must be the whole message.
bool shown(ZStation& z, const std::string& text) {
    const auto infos = z.view.infos();
    return std::find(infos.begin(), infos.end(), text) != infos.end();
}

TEST(RefeedTest, TheDaysDocumentsAreSignedAgainIntoTheirBFilesAndTheDayIsFiled) {
    ZStation z;
    z.view.lastZAnswer = 0;
    z.start();
    // Folder of day 1 under the abcFile directory; create_directories returns true only when it
    // makes the folder, so the assert also shows the folder did not exist before.
    const std::string folder = z.zFolder(z.config.abcFile, 1);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    // Each document file is this stem plus its daily number and a suffix, e.g. stem + "0002" +
    // "_b.txt" for the second B file.
    const std::string stem = folder + z.serial + "2612131200" + "0001";
    std::vector<std::string> bFiles;
    for (const char* daily : {"0001", "0002"}) {
        ASSERT_TRUE(seal::writeFileReplacing(stem + daily + "_a.txt", std::string("INVOICE ") + daily + "\r\n"));
        ASSERT_TRUE(seal::writeFileReplacing(stem + daily + "_e.txt",
                                             filedELine(z.serial, daily) + "\r\n"));
        bFiles.push_back(stem + daily + "_b.txt");
    }
    // Only the first document gets a B file beforehand, so one run covers both appending to a B
    // file and creating a missing one.
    ASSERT_TRUE(seal::writeFileReplacing(bFiles[0], "FIRST SIGNATURE LINE\r\n"));

    std::vector<std::pair<int, int>> progress;
    // The callback records each (done, total) pair that RefeedEsd reports, in call order.
    EXPECT_EQ(RefeedEsd(z.station(), z.serial, [&](int done, int total) { progress.emplace_back(done, total); }),
              RefeedOutcome::Done);

    // Two documents give one report per document, counting up to the total of two.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    const auto first = seal::readFileBytes(bFiles[0]).value_or("");
    EXPECT_TRUE(first.starts_with("FIRST SIGNATURE LINE\r\n")) << "the earlier line stays first";
    // Two newlines means the old line plus exactly one appended signature line.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 2) << first;
    const auto second = seal::readFileBytes(bFiles[1]).value_or("");
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << "a missing B file is made: " << second;
    EXPECT_NE(second.find(z.serial), std::string::npos) << second;
    // Re-feed also closes the day: Z files for day 1 exist and day 1 is the only accepted day.
    EXPECT_TRUE(ZFilesExist(z.config, z.serial, 1));
    EXPECT_EQ(z.acceptedDays(), std::vector<int>{1});
    EXPECT_TRUE(shown(z, "Issue and Send OK"));
}

TEST(RefeedTest, ADayWithoutAFilesIsReportedAndStillClosed) {
    ZStation z;
    z.view.lastZAnswer = 0;
    z.start();
    int calls = 0;
    // With no A files the progress callback is never called, yet the outcome is still Done.
    EXPECT_EQ(RefeedEsd(z.station(), z.serial, [&](int, int) { ++calls; }), RefeedOutcome::Done);
    EXPECT_EQ(calls, 0);
    // The failure message names the day-1 folder that had no A files.
    EXPECT_TRUE(shown(z, "Fetch a file fail in directory: " + z.zFolder(z.config.abcFile, 1)));
    EXPECT_TRUE(ZFilesExist(z.config, z.serial, 1));
}

TEST(RefeedTest, AnUnknownEsdCannotBeRefed) {
    ZStation z;
    z.start();
    // The two-argument call, with no progress callback, for a serial that is not the station's
    // own.
    EXPECT_EQ(RefeedEsd(z.station(), "ESX99999999"), RefeedOutcome::CannotRefeed);
    EXPECT_TRUE(shown(z, "Can not refeed."));
}

}  // namespace
