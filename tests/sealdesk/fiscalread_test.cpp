// Reading a simulated ESD's fiscal report by Z numbers and by dates, and the
// name of the log file beside the report.

#include "sealdesk/core/fiscalread.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/sealdesk/zstationkit.h"

namespace {

using namespace seal::station;

TEST(FiscalReadTest, TheLogFileTakesLogBeforeTheExtension) {
    // Each case pairs a report path with its log path: "_log" goes in before the last extension of
    // the file name only, so a dot in a folder name is left alone and a name with no extension
    // just gets "_log" at its end.
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/rep.txt", "/tmp/rep_log.txt"},
        {"/tmp/rep", "/tmp/rep_log"},
        {"/tmp/a.b/rep.report.txt", "/tmp/a.b/rep.report_log.txt"},
    };
    for (const auto& [report, log] : cases) {
        EXPECT_EQ(FiscalReportLogFile(report), log);
    }
}

TEST(FiscalReadTest, EachReadTypeWritesTheReportAndItsLog) {
    seal::test::ZStation z;
    // Two days are closed, so a Z numbered 2 exists for the Z-to-Z read below.
    z.start();
    z.closeDays(2);
    TFiscalRead zToZ;
    zToZ.type = FiscalReadType::ZToZ;
    zToZ.fromZ = 2;
    zToZ.toZ = 2;
    TFiscalRead byDate;
    byDate.type = FiscalReadType::DateToDate;
    byDate.fromDate = "20000101";
    byDate.toDate = "20991231";
    // A default TFiscalRead, the single Z 2, and a date range; each must return 0 and leave both
    // files.
    const std::pair<const char*, TFiscalRead> cases[] = {{"all", TFiscalRead{}}, {"ztoz", zToZ}, {"dates", byDate}};
    for (const auto& [name, read] : cases) {
        const std::string report = z.temp.folder() + name + ".txt";
        EXPECT_EQ(ReadFiscalReport(z.serial, read, report), 0) << name;
        EXPECT_TRUE(std::filesystem::exists(report)) << name;
        EXPECT_TRUE(std::filesystem::exists(FiscalReportLogFile(report))) << name;
    }
    // A serial other than the simulated ESD's must fail with a nonzero result.
    EXPECT_NE(ReadFiscalReport("ESX99999999", TFiscalRead{}, z.temp.folder() + "none.txt"), 0);
}

}  // namespace
