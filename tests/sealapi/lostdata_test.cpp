// Getting lost records back from the ESD: the closed days' C, D and S files
// (CheckLostZReport, GetLostZReportEx) and the open day's B and E files
// (GetLostBFileEx), with the device calls each of them may make, and Z
// records from the device whose names would lead the files out of their tree.

#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/recordfiles.h"
#include "devicelink/protocol.h"
#include "sealapi/sealapi.h"
#include "tests/devicelink/scriptedesd.h"
#include "tests/sealapi/closuretestkit.h"

namespace seal::test {
namespace {

using ::testing::AnyOfArray;
using ::testing::ElementsAre;


class LostDataTest : public ClosureTest {
protected:
    bool dayComplete(const std::string& root, int z) const {
        for (const char* suffix : {"_c.txt", "_d.txt", "_s.txt"}) {
            if (dayFiles(root, z, suffix).size() != 1) {
                return false;
            }
        }
        return true;
    }
    std::string dayFile(const std::string& root, int z, const char* suffix) const {
        const auto names = dayFiles(root, z, suffix);
        return names.size() == 1 ? dayFolder(root, z) + names[0] : std::string();
    }
};

TEST_F(LostDataTest, CheckLostZReportRebuildsOnlyWhatIsMissing) {
    startStation();
    signFiled();
    signFiled();
    closeDayOnEsd();  // day 1: two filed documents, no C, D or S
    closeDayOnEsd();  // days 2 and 3: no documents
    closeDayOnEsd();
    counter->reset();

    ASSERT_EQ(CheckLostZReport(serial.c_str()), 0);
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdStatus, kCmdReports, kCmdReports, kCmdReports));

    for (int z = 1; z <= 3; ++z) {
        SCOPED_TRACE(z);
        const auto record = DeviceZ(serial, z);
        const std::string stem = serial + record[1] + FourDigits(z);
        std::string sText;
        for (const auto& name : dayFiles(abc, z, "_e.txt")) {
            sText += read(dayFolder(abc, z) + name);
        }
        EXPECT_EQ(dayFiles(abc, z, "_e.txt").size(), z == 1 ? 2u : 0u);
        sText += record[4] + "\r\n";
        for (const auto& root : {abc, backup}) {
            EXPECT_EQ(read(dayFolder(root, z) + stem + "_c.txt"), record[3] + "\r\n") << root;
            EXPECT_EQ(read(dayFolder(root, z) + stem + "_d.txt"), record[4] + "\r\n") << root;
            EXPECT_EQ(read(dayFolder(root, z) + stem + "_s.txt"), sText) << root;
        }
    }

    // Complete days are not touched.
    counter->reset();
    EXPECT_EQ(CheckLostZReport(serial.c_str()), 0);
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdStatus));

    // Day 2 without its S file: C and D come from the ESD again with it.
    const std::string c2 = dayFile(abc, 2, "_c.txt");
    const std::string cFiled = read(c2);
    std::filesystem::remove(dayFile(abc, 2, "_s.txt"));
    dir.write(std::filesystem::relative(c2, dir.path()).string(), "tampered\r\n");
    counter->reset();
    EXPECT_EQ(CheckLostZReport(serial.c_str()), 0);
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdStatus, kCmdReports));
    EXPECT_TRUE(dayComplete(abc, 2));
    EXPECT_EQ(read(c2), cFiled);
}

TEST_F(LostDataTest, CheckLostZReportOnTheFirstDayOnlyAsksForTheStatus) {
    startStation();

    EXPECT_EQ(CheckLostZReport(serial.c_str()), 0);

    EXPECT_THAT(counter->commands(), ElementsAre(kCmdStatus));
    EXPECT_THAT(FilesBelow(abc), ElementsAre());
}

TEST_F(LostDataTest, DayTheEsdCannotDeliverFailsTheCheckButNotTheLaterDays) {
    startStation();
    for (int z = 1; z <= 3; ++z) {
        closeDayOnEsd();
    }
    sim->setRefusal("fiscal memory read error", 1, kCmdReports);

    EXPECT_EQ(CheckLostZReport(serial.c_str()), -1);
    EXPECT_FALSE(dayComplete(abc, 1));
    EXPECT_TRUE(dayComplete(abc, 2));
    EXPECT_TRUE(dayComplete(abc, 3));

    counter->reset();
    EXPECT_EQ(CheckLostZReport(serial.c_str()), 0);
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdStatus, kCmdReports));
    EXPECT_TRUE(dayComplete(abc, 1));
}

TEST_F(LostDataTest, GetLostZReportExAsksTheEsdOnlyForAnIncompleteDay) {
    startStation();
    closeDaysFiled(1);
    counter->reset();

    EXPECT_EQ(GetLostZReportEx(serial.c_str(), 1), 0);
    EXPECT_THAT(counter->commands(), ElementsAre());

    const std::string d = dayFile(abc, 1, "_d.txt");
    const std::string dFiled = read(d);
    std::filesystem::remove(d);
    EXPECT_EQ(GetLostZReportEx(serial.c_str(), 1), 0);
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdReports));
    EXPECT_EQ(read(d), dFiled);

    EXPECT_EQ(GetLostZReportEx(serial.c_str(), 2), -1);  // still open
}

TEST_F(LostDataTest, ZNumbersTheRequestCannotCarryAreRefusedWithoutAsking) {
    startStation();
    closeDaysFiled(1);
    counter->reset();
    char text[SEALAPI_LOST_BUFFER] = {};
    // Four digits travel: 10001 would ask for day 1 (or 0001) and file it as another.
    for (const int z : {0, -1, 10000, 10001}) {
        EXPECT_EQ(GetLostZReportEx(serial.c_str(), z), -1) << z;
        EXPECT_EQ(GetLostZReport(serial.c_str(), z, text), -1) << z;
    }
    EXPECT_THAT(counter->commands(), ElementsAre());
}

TEST_F(LostDataTest, GetLostBFileExFetchesTheOpenDaysDocumentsWithoutAFiles) {
    startStation();
    EXPECT_EQ(GetLostBFileEx(serial.c_str()), 0);  // no signatures yet
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdInformation));
    for (int i = 0; i < 3; ++i) {
        signOnEsd();  // signed, not filed
    }
    counter->reset();

    ASSERT_EQ(GetLostBFileEx(serial.c_str()), 0);

    EXPECT_THAT(counter->commands(), ElementsAre(kCmdInformation, kCmdLostBFile, kCmdLostBFile, kCmdLostBFile));
    for (const auto& root : {abc, backup}) {
        SCOPED_TRACE(root);
        EXPECT_THAT(dayFiles(root, 1, "_a.txt"), ElementsAre());
        for (const char* daily : {"0001", "0002", "0003"}) {
            const std::string stem = dayFolder(root, 1) + RecordStem(serial, kStationDate, "0001", daily);
            EXPECT_TRUE(IsValidBFile(stem + "_b.txt")) << daily;
            EXPECT_TRUE(IsValidEFile(stem + "_e.txt")) << daily;
        }
    }

    counter->reset();
    EXPECT_EQ(GetLostBFileEx(serial.c_str()), 0);
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdInformation));
}

// The walk reads the ESD's information through a file of the call's own in
// the temporary folder: a file under the name every call once shared is
// neither read, replaced nor removed; calls for one ESD at once (a station
// worker and a status thread) each get theirs; and none outlives its call,
// whatever the ESD answered (the fixture finds the temporary folder empty).
TEST_F(LostDataTest, EachCallReadsTheInformationThroughAFileOfItsOwn) {
    startStation();
    signFiled();
    const std::string shared = tmp + serial + "_esdinfo.tmp";
    const std::string foreign = "[KX8]\r\nDailySignatures=9\r\nTotalZReports=5\r\n";
    dir.write(shared.substr(dir.folder().size()), foreign);
    EXPECT_EQ(GetLostBFileEx(serial.c_str()), 0);
    EXPECT_EQ(read(shared), foreign);
    std::filesystem::remove(shared);

    std::atomic<int> failed{0};
    {
        std::vector<std::jthread> callers;
        for (int t = 0; t < 4; ++t) {
            callers.emplace_back([&] {
                for (int i = 0; i < 3; ++i) {
                    failed += GetLostBFileEx(serial.c_str()) != 0 ? 1 : 0;
                }
            });
        }
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(counter->count(kCmdLostBFile), 0);

    FunctionEsd refusing([](std::uint32_t, const std::string&) { return ScriptedEsd::frame(rcError, "0005no"); });
    registerTcp(serial, refusing.port());
    EXPECT_EQ(GetLostBFileEx(serial.c_str()), -1);
}

// ---------------------------------------------------------------------------
// Z records whose names would leave the record tree, or no Z record at all

// An ESD whose every Z record (issued or fetched again) has the given fields
// before its status; its open day is 2.
FunctionEsd::Answer zRecordsOf(const std::string& fields) {
    return [fields](std::uint32_t command, const std::string& data) -> std::string {
        switch (command) {
            case kCmdStatus:
                return ScriptedEsd::frame(rcDone, "000001" "0002" "0" "000000000000" "/000000");
            case kCmdZReport:
                return ScriptedEsd::frame(rcDone, !data.empty() && data[0] == '1' ? fields + "/000000" : "0001");
            case kCmdReports:
                return ScriptedEsd::frame(rcDone, fields + ";0001/000000");
            default:
                return ScriptedEsd::frame(rcError, "0005unknown command");
        }
    };
}

std::string zFields(const std::string& serial, const std::string& dateTime, const std::string& zno) {
    return serial + ";" + dateTime + ";" + zno + ";" + zno + " " + dateTime + " 0001;D0123456789";
}

TEST_F(LostDataTest, ZRecordThatCannotBeFiledWritesNothing) {
    struct Case {
        const char* name;
        std::string fields;
        std::vector<int> closure;  // PrintZReportEx: no Z record (-2), or nothing could be filed (-3)
    };
    const std::vector<int> refused = {-2, -3};
    const std::vector<Case> cases = {
        {"Z number that climbs up", zFields("ER000000001", "2403091015", "../../esc"), refused},
        {"Z number with a wildcard", zFields("ER000000001", "2403091015", "00*1"), refused},
        {"Z date-time that climbs up", zFields("ER000000001", "../../esc0", "0001"), refused},
        {"no Z record at all", "PAPER JAM", {-2}},
    };
    const auto before = FilesBelow(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FunctionEsd esd(zRecordsOf(c.fields));
        registerTcp(serial, esd.port());

        EXPECT_THAT(PrintZReportEx(serial.c_str(), ""), AnyOfArray(c.closure));
        EXPECT_EQ(GetLostZReportEx(serial.c_str(), 1), -1);
        EXPECT_EQ(CheckLostZReport(serial.c_str()), -1);

        EXPECT_EQ(FilesBelow(dir.path()), before);
        EXPECT_TRUE(gsis->uploads().empty());
        // The records did arrive: only what they hold stopped them.
        const auto commands = esd.commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), kCmdZReport), 2);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), kCmdReports), 2);
    }
}

// ---------------------------------------------------------------------------
// Record folders not set

// Rebuilding a day writes record files: without record folders it must fail
// rather than file them relative to wherever the host happens to run.
// The serial field of the ESD's Z record names no folder or file: the day is
// filed under the registered serial, where the sending walk and the lost-data
// check look for it, whatever the record says.
TEST_F(LostDataTest, SerialInTheEsdsZRecordNamesNothing) {
    for (const char* recorded : {"../escaped", "..", "ER/00000001", "ER000000001"}) {
        SCOPED_TRACE(recorded);
        const std::string registered = NextSerial();
        FunctionEsd esd(zRecordsOf(zFields(recorded, "2403091015", "0001")));
        registerTcp(registered, esd.port());
        SetLastSendZNo(registered.c_str(), 9999);  // nothing to send: only the filing is looked at
        const auto before = FilesBelow(dir.path());

        EXPECT_EQ(PrintZReportEx(registered.c_str(), ""), 0);

        std::vector<std::string> added;
        for (const auto& file : FilesBelow(dir.path())) {
            if (std::find(before.begin(), before.end(), file) == before.end()) {
                added.push_back(file);
            }
        }
        std::vector<std::string> expected;
        for (const char* root : {"abc/", "backup/"}) {
            for (const char* suffix : {"_c.txt", "_d.txt", "_s.txt"}) {
                expected.push_back(root + registered + "/0001/" + registered + "24030910150001" + suffix);
            }
        }
        EXPECT_EQ(added, expected);
        EXPECT_EQ(CheckLostZReport(registered.c_str()), 0);
        EXPECT_EQ(FilesBelow(dir.path()).size(), before.size() + expected.size());
    }
}

TEST_F(LostDataTest, WithoutRecordFoldersARebuildWritesNothing) {
    startStation();
    closeDayOnEsd();
    const std::filesystem::path working = dir.path() / "working";
    std::filesystem::create_directories(working);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(working);
    SetSignParam("", "", gsis->url().c_str());

    const int checked = CheckLostZReport(serial.c_str());
    const int rebuilt = GetLostZReportEx(serial.c_str(), 1);

    std::filesystem::current_path(previous);
    EXPECT_EQ(checked, -1);
    EXPECT_EQ(rebuilt, -1);
    EXPECT_EQ(counter->count(kCmdReports), 0);
    EXPECT_THAT(FilesBelow(working), ElementsAre());
}

}  // namespace
}  // namespace seal::test
