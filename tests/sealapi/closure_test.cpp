// The day's closure against the simulated ESD and the simulated tax server:
// what PrintZReportEx files and sends, the sending walk from lastZSend and
// through SendSFileToServer, the open day's records completed before the Z
// report, the re-feed, and the question of a day without signatures.

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/pubfunc.h"
#include "common/recordfiles.h"
#include "platform/datetime.h"
#include "sealapi/sealapi.h"
#include "tests/sealapi/closuretestkit.h"
#include "tests/support/specialfiles.h"
#include "tests/support/unreadablefile.h"
#include "tools/gsissim/sfilecheck.h"

namespace seal::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        found.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return found;
}

// Keeps the library's log lines.
class LogRecorder final : public MessageSink {
public:
    void post(MessageId, std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    bool holds(std::string_view part) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::size_t blankPieces(const std::string& line) {
    std::size_t pieces = 1;
    for (const char c : line) {
        pieces += c == ' ' ? 1 : 0;
    }
    return pieces;
}


TEST_F(ClosureTest, ClosureFilesTheDayInBothTreesAndSendsIt) {
    startStation();
    for (int i = 0; i < 3; ++i) {
        signFiled();
    }
    counter->reset();

    ASSERT_EQ(PrintZReportEx(serial.c_str(), ""), 0);

    // The information, the Z report (status, count, issue), the walk's status: nothing more.
    EXPECT_THAT(counter->commands(), ElementsAre(kCmdInformation, kCmdStatus, kCmdZReport, kCmdZReport, kCmdStatus));
    ASSERT_EQ(sim->snapshot().closedDays, 1);

    const auto z = DeviceZ(serial, 1);
    const std::string stem = serial + z[1] + "0001";
    std::string sText;
    for (const auto& name : dayFiles(abc, 1, "_e.txt")) {
        sText += read(dayFolder(abc, 1) + name);
    }
    sText += z[4] + "\r\n";
    EXPECT_EQ(lines(sText).size(), 4u);
    for (const auto& root : {abc, backup}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(read(dayFolder(root, 1) + stem + "_c.txt"), z[3] + "\r\n");
        EXPECT_EQ(read(dayFolder(root, 1) + stem + "_d.txt"), z[4] + "\r\n");
        EXPECT_EQ(read(dayFolder(root, 1) + stem + "_s.txt"), sText);
    }

    const auto uploads = gsis->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].fileName, stem + "_s.txt");
    EXPECT_EQ(uploads[0].answer, "OK");
    EXPECT_EQ(uploads[0].plainDigest, gsissim::Digest(sText));
    EXPECT_EQ(lastZSend(), 1u);
    EXPECT_EQ(gsis->lastZ(serial), 1);
}

TEST_F(ClosureTest, GivenOutputFileKeepsTheZRecordAndTheDaysCount) {
    startStation();
    signFiled();
    signFiled();

    ASSERT_EQ(PrintZReportEx(serial.c_str(), path("z.txt").c_str()), 0);

    const auto output = lines(read(path("z.txt")));
    ASSERT_EQ(output.size(), 2u);
    auto fields = ZFields(output[0]);
    fields.resize(5);
    EXPECT_EQ(fields, DeviceZ(serial, 1));
    EXPECT_EQ(output[1], "0002");
}

// lastZSend 7 unless a case says otherwise; the closure under test closes the
// day after the ones closed before it.
TEST_F(ClosureTest, SendingWalkGoesFromTheDayAfterLastZSendToTheDayClosed) {
    struct Case {
        const char* name;
        int closedBefore;
        int serverHolds;
        std::function<void()> arrange;
        int result;
        std::vector<int> sent;
        std::uint32_t lastSentAfter;
    };
    const auto failAfterDay8 = [this] {
        afterUpload([this](const std::string& line) {
            if (line.find("0008_s.txt: OK") != std::string::npos) {
                gsis->setHttpStatus(500, 1);
            }
        });
    };
    const auto day9Lost = [this] {
        for (const auto& root : {abc, backup}) {
            for (const auto& name : dayFiles(root, 9, "_s.txt")) {
                std::filesystem::remove(dayFolder(root, 9) + name);
            }
        }
        sim->setRefusal("fiscal memory read error", esdsim::Simulator::kUntilCleared, kCmdReports);
    };
    const std::vector<Case> cases = {
        {"the pending days go oldest first", 9, 7, {}, 0, {8, 9, 10}, 10},
        {"an HTTP failure at day 9 leaves lastZSend at 8", 9, 7, failAfterDay8, 1, {8, 9}, 8},
        {"ERR;3;12 at day 8 moves on to day 13", 13, 12, {}, 0, {8, 13, 14}, 14},
        {"ERR;99 (another key) stops the walk", 9, 7, [this] { setServerKey(std::string(64, 'B')); }, 1, {8}, 7},
        {"ERR;4 stops the walk", 9, 5, {}, 1, {8}, 7},
        {"a day 9 neither found nor rebuilt stops the walk", 9, 7, day9Lost, 1, {8}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startStation();
        closeDaysFiled(c.closedBefore);
        SetLastSendZNo(serial.c_str(), 7);
        gsis->setLastZ(serial, c.serverHolds);
        if (c.arrange) {
            c.arrange();
        }

        EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), c.result);

        EXPECT_EQ(sim->snapshot().closedDays, c.closedBefore + 1);
        EXPECT_EQ(uploadedDays(), c.sent);
        EXPECT_EQ(lastZSend(), c.lastSentAfter);
        afterUpload(nullptr);
        gsis->clearFaults();
    }
}

TEST_F(ClosureTest, DayThatFailedIsSentAgainAtTheNextClosure) {
    startStation();
    closeDaysFiled(2);
    gsis->setHttpStatus(500, 1);

    EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), 1);
    EXPECT_EQ(lastZSend(), 0u);
    EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), 0);

    EXPECT_EQ(uploadedDays(), (std::vector<int>{1, 1, 2, 3, 4}));
    EXPECT_EQ(lastZSend(), 4u);
}

TEST_F(ClosureTest, MissingSFileOfAnOldDayIsRebuiltFromTheEsdAndSent) {
    startStation();
    closeDaysFiled(9);
    SetLastSendZNo(serial.c_str(), 7);
    gsis->setLastZ(serial, 7);
    const auto names = dayFiles(abc, 9, "_s.txt");
    ASSERT_EQ(names.size(), 1u);
    const std::string filed = read(dayFolder(abc, 9) + names[0]);
    for (const auto& root : {abc, backup}) {
        std::filesystem::remove(dayFolder(root, 9) + names[0]);
    }
    counter->reset();

    EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), 0);

    EXPECT_EQ(uploadedDays(), (std::vector<int>{8, 9, 10}));
    EXPECT_EQ(counter->count(kCmdReports), 1);
    for (const auto& root : {abc, backup}) {
        EXPECT_EQ(read(dayFolder(root, 9) + names[0]), filed) << root;
    }
    const auto uploads = gsis->uploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[1].fileName, names[0]);
    EXPECT_EQ(uploads[1].plainDigest, gsissim::Digest(filed));
}

TEST_F(ClosureTest, SendSFileToServerSendsFromTheFirstDayGiven) {
    startStation();
    closeDaysFiled(9);
    gsis->setLastZ(serial, 4);
    struct Case {
        const char* firstZ;
        int result;
        std::vector<int> sent;
    };
    // The failing ones first: they must leave nothing to see.
    const std::vector<Case> cases = {
        {"five", -1, {}}, {"", -1, {}}, {"5a", -1, {}}, {"0x5", -1, {}}, {"5", 0, {5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("first Z \"") + c.firstZ + "\"");
        counter->reset();
        EXPECT_EQ(SendSFileToServer(serial.c_str(), path("ignored_s.txt").c_str(), c.firstZ, "0001"), c.result);
        EXPECT_EQ(uploadedDays(), c.sent);
        if (c.result != 0) {
            EXPECT_THAT(counter->commands(), ElementsAre());
            EXPECT_EQ(lastZSend(), 0u);
        }
    }
    EXPECT_EQ(lastZSend(), 9u);
}

// The registry holds the serial trimmed and GetSignEx finds the ESD trimmed:
// a document signed under a padded spelling is filed in the registered
// serial's folder, the one the closure reads, so it is in the day's S file.
TEST_F(ClosureTest, DocumentSignedWithAPaddedSerialIsInTheDaysSFile) {
    startStation();
    signFiled();
    dir.write("invoice.txt", "RECEIPT\r\nTOTAL 12.40\r\n\x1D" + Joined(EDataPieces()));
    for (const std::string& padded : {serial + " ", "\t" + serial + "\r\n"}) {
        SCOPED_TRACE("\"" + padded + "\"");
        char output[SEALAPI_SIGN_BUFFER] = {};
        ASSERT_EQ(GetSignEx(padded.c_str(), path("invoice.txt").c_str(), "1D", 0, output), 0) << output;
    }
    for (const auto& root : {abc, backup}) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1) << "one serial folder in " << root;
        EXPECT_EQ(dayFiles(root, 1, "_e.txt").size(), 3u) << root;
    }

    ASSERT_EQ(PrintZReportEx(serial.c_str(), ""), 0);

    std::string sText;
    for (const auto& name : dayFiles(abc, 1, "_e.txt")) {
        sText += read(dayFolder(abc, 1) + name);
    }
    sText += DeviceZ(serial, 1)[4] + "\r\n";
    EXPECT_EQ(lines(sText).size(), 4u);
    const auto uploads = gsis->uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].plainDigest, gsissim::Digest(sText));
}

// An E file of the day that cannot be read stops the S file wherever it is
// built: the closure (-3, here a second E file of document 2, filed under a
// later date, which the closure's completion does not rewrite) and the
// rebuild of a lost day (-1). Nothing is built or sent, the log names the
// file, and once it can be read the rebuild writes the S file of every document.
TEST_F(ClosureTest, EFileThatCannotBeReadStopsTheSFileUntilItCanBe) {
    struct Case {
        const char* name;
        bool closedBefore;  // the day is closed and its S file lost before the build under test
        int result;
    };
    for (const Case& c : {Case{"closure", false, -3}, Case{"lost-day rebuild", true, -1}}) {
        SCOPED_TRACE(c.name);
        startStation();
        for (int i = 0; i < 3; ++i) {
            signFiled();
        }
        auto eFiles = dayFiles(abc, 1, "_e.txt");
        ASSERT_EQ(eFiles.size(), 3u);
        for (auto& name : eFiles) {
            name = dayFolder(abc, 1) + name;
        }
        const std::string expected = read(eFiles[0]) + read(eFiles[1]) + read(eFiles[2]);
        std::string unreadable = eFiles[1];
        if (c.closedBefore) {
            ASSERT_EQ(PrintZReportEx(serial.c_str(), ""), 0);
            for (const auto& root : {abc, backup}) {
                std::filesystem::remove(dayFolder(root, 1) + dayFiles(root, 1, "_s.txt").at(0));
            }
        } else {
            unreadable = dayFolder(abc, 1) + RecordStem(serial, "240310", "0001", "0002") + "_e.txt";
            std::filesystem::copy_file(eFiles[1], unreadable);
        }
        const std::size_t uploadsBefore = gsis->uploads().size();
        const auto log = std::make_shared<LogRecorder>();
        SetMessageTarget(log);
        {
            const UnreadableFile denied(unreadable);
            EXPECT_EQ(c.closedBefore ? GetLostZReportEx(serial.c_str(), 1) : PrintZReportEx(serial.c_str(), ""),
                      c.result);
        }
        for (const auto& root : {abc, backup}) {
            EXPECT_THAT(dayFiles(root, 1, "_s.txt"), ElementsAre()) << root;
            EXPECT_EQ(dayFiles(root, 1, "_d.txt").size(), 1u) << root;
        }
        EXPECT_EQ(gsis->uploads().size(), uploadsBefore);
        EXPECT_TRUE(log->holds(unreadable + ",")) << "the log names the file";

        ASSERT_EQ(GetLostZReportEx(serial.c_str(), 1), 0);
        const auto sFiles = dayFiles(abc, 1, "_s.txt");
        ASSERT_EQ(sFiles.size(), 1u);
        EXPECT_EQ(read(dayFolder(abc, 1) + sFiles[0]), expected + DeviceZ(serial, 1)[4] + "\r\n");
        EXPECT_EQ(read(dayFolder(backup, 1) + sFiles[0]), read(dayFolder(abc, 1) + sFiles[0]));
    }
}

// An export's output is written beside its name and renamed over it: run as
// root, that replaced the device node named (GetEsdInfo on /dev/full). A name
// of anything but a regular file is refused with -1 before the ESD is asked,
// and so is an empty name where the export would write the file all the same.
TEST_F(ClosureTest, OutputThatIsNoRegularFileIsRefusedBeforeTheEsdIsAsked) {
    startStation();
    std::filesystem::create_directory(dir.path() / "special");
    const auto specials = MakeSpecialFiles(dir.path() / "special");
    const std::string report = path("report.txt");
    const std::string log = path("log.txt");
    struct Export {
        const char* name;
        std::function<int(const char* output)> call;
        bool emptyNameRefused;  // otherwise empty means "no file" (PrintZReport) or one of the library's own
    };
    const std::vector<Export> exports = {
        {"GetEsdInfo", [&](const char* out) { return GetEsdInfo(serial.c_str(), out); }, true},
        {"PrintZReport", [&](const char* out) { return PrintZReport(serial.c_str(), out); }, false},
        {"PrintZReportEx", [&](const char* out) { return PrintZReportEx(serial.c_str(), out); }, false},
        {"ReadFiscalReportByDate, report",
         [&](const char* out) { return ReadFiscalReportByDate(serial.c_str(), "20240301", "20240309", out, log.c_str()); },
         true},
        {"ReadFiscalReportByDate, log",
         [&](const char* out) {
             return ReadFiscalReportByDate(serial.c_str(), "20240301", "20240309", report.c_str(), out);
         },
         true},
        {"ReadFiscalReportByZNo, report",
         [&](const char* out) { return ReadFiscalReportByZNo(serial.c_str(), 1, 1, out, log.c_str()); }, true},
        {"ReadFiscalReportByZNo, log",
         [&](const char* out) { return ReadFiscalReportByZNo(serial.c_str(), 1, 1, report.c_str(), out); }, true},
    };
    for (const auto& e : exports) {
        for (const auto& special : specials) {
            SCOPED_TRACE(std::string(e.name) + " into a " + special.kind);
            counter->reset();
            EXPECT_EQ(e.call(special.path.c_str()), -1);
            EXPECT_TRUE(special.untouched());
            EXPECT_THAT(counter->commands(), ElementsAre());
        }
        if (e.emptyNameRefused) {
            SCOPED_TRACE(std::string(e.name) + " into an empty name");
            counter->reset();
            EXPECT_EQ(e.call(""), -1);
            EXPECT_THAT(counter->commands(), ElementsAre());
        }
    }
    EXPECT_EQ(sim->snapshot().closedDays, 0);
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_FALSE(std::filesystem::exists(log));
}

// The day's S file cannot be made (a dangling link holds its name): C and D
// are in both trees all the same, nothing is sent, and the closure says -3
// (the lost-data check -1).
TEST_F(ClosureTest, SFileThatCannotBeBuiltLeavesCAndDInBothTrees) {
    struct Case {
        const char* name;
        std::function<int()> close;
        int result;
    };
    const std::vector<Case> cases = {
        {"closure", [this] { return PrintZReportEx(serial.c_str(), ""); }, -3},
        {"lost-data check",
         [this] {
             closeDayOnEsd();
             return CheckLostZReport(serial.c_str());
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startStation();
        signFiled();
        const std::string stem = serial + std::string(kStationMinute) + "0001";
        std::filesystem::create_directories(dayFolder(abc, 1));
        std::filesystem::create_symlink(dir.path() / "nowhere", dayFolder(abc, 1) + stem + "_s.txt");

        EXPECT_EQ(c.close(), c.result);

        const auto z = DeviceZ(serial, 1);
        ASSERT_EQ(z[1], kStationMinute);  // the link took the S file's name
        for (const auto& root : {abc, backup}) {
            EXPECT_EQ(read(dayFolder(root, 1) + stem + "_c.txt"), z[3] + "\r\n") << root;
            EXPECT_EQ(read(dayFolder(root, 1) + stem + "_d.txt"), z[4] + "\r\n") << root;
        }
        EXPECT_THAT(dayFiles(backup, 1, "_s.txt"), ElementsAre());
        EXPECT_TRUE(gsis->uploads().empty());
        EXPECT_EQ(lastZSend(), 0u);
    }
}

// Document 2 of three has a file the check does not take; the closure gets
// both of its files back from the ESD (one request) before the Z report. When
// a document's pattern finds several files, the first in name order counts.
TEST_F(ClosureTest, OpenDayDocumentWithoutValidFilesIsFetchedBeforeTheZReport) {
    struct Write {
        const char* suffix;
        const char* date;                     // empty: the document's own file; else a copy of that date
        std::optional<std::string> content;  // nothing: the file is removed
    };
    struct Damage {
        const char* name;
        std::vector<Write> writes;
        int fetched;  // documents fetched from the ESD
    };
    const std::string fourPieces = "SIG 0002 000000002 2403091015\r\n";
    const std::string validLine = "SIG 0002 000000002 2403091015 ER000000000\r\n";
    const std::vector<Damage> damages = {
        {"B file missing", {{"_b.txt", "", std::nullopt}}, 1},
        {"E file missing", {{"_e.txt", "", std::nullopt}}, 1},
        {"B file empty", {{"_b.txt", "", ""}}, 1},
        {"B file of four pieces", {{"_b.txt", "", fourPieces}}, 1},
        {"B file whose signature is empty", {{"_b.txt", "", " 0002 000000002 2403091015 ER000000000\r\n"}}, 1},
        {"E file of 22 fields", {{"_e.txt", "", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22\r\n"}}, 1},
        {"an invalid B copy sorts first", {{"_b.txt", "000000", fourPieces}}, 1},
        {"a valid B copy sorts first", {{"_b.txt", "000000", validLine}, {"_b.txt", "", fourPieces}}, 0},
        {"an empty B copy sorts first", {{"_b.txt", "000000", ""}}, 0},
        {"a damaged B copy sorts last", {{"_b.txt", "999999", fourPieces}}, 0},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        startStation();
        for (int i = 0; i < 3; ++i) {
            signFiled();
        }
        const auto stemOf = [&](const char* date) {
            return dayFolder(abc, 1) + RecordStem(serial, *date != '\0' ? date : kStationDate, "0001", "0002");
        };
        const std::string stem = stemOf("");
        const std::string bFiled = read(stem + "_b.txt");
        const std::string eFiled = read(stem + "_e.txt");
        ASSERT_FALSE(bFiled.empty());
        ASSERT_FALSE(eFiled.empty());
        for (const auto& write : damage.writes) {
            const std::string file = stemOf(write.date) + write.suffix;
            if (write.content) {
                dir.write(std::filesystem::relative(file, dir.path()).string(), *write.content);
            } else {
                std::filesystem::remove(file);
            }
        }

        EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), 0);

        EXPECT_EQ(counter->count(kCmdLostBFile), damage.fetched);
        if (damage.fetched == 1) {
            EXPECT_EQ(read(stem + "_b.txt"), bFiled);
            EXPECT_EQ(read(stem + "_e.txt"), eFiled);
        }
        EXPECT_EQ(sim->snapshot().closedDays, 1);
    }
}

TEST_F(ClosureTest, WithoutTheEsdsCopyOfAMissingDocumentNoZReportIsIssued) {
    startStation();
    for (int i = 0; i < 3; ++i) {
        signFiled();
    }
    std::filesystem::remove(dayFolder(abc, 1) + RecordStem(serial, kStationDate, "0001", "0002") + "_b.txt");
    sim->setRefusal("document not kept", esdsim::Simulator::kUntilCleared, kCmdLostBFile);

    EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), -1);

    EXPECT_THAT(hooks->informed, Contains("not found B file!"));
    EXPECT_EQ(counter->count(kCmdZReport), 0);
    EXPECT_EQ(sim->snapshot().closedDays, 0);
    for (const char* suffix : {"_c.txt", "_d.txt", "_s.txt"}) {
        EXPECT_THAT(dayFiles(abc, 1, suffix), ElementsAre()) << suffix;
    }
    EXPECT_TRUE(gsis->uploads().empty());
    EXPECT_EQ(GetLostBFileEx(serial.c_str()), -1);
}

// No Z report: the closure stops with -97 and leaves no file; PrintZReport
// alone tells why.
TEST_F(ClosureTest, ZReportNotIssuedStopsTheClosureWithNothingFiled) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int printZReport;
    };
    const auto person = std::make_shared<AnsweringHooks>(false);
    const std::vector<Case> cases = {
        {"the person declines a day without signatures",
         [&] {
             SetUiHooks(person);
             SetPopDlgFlg(serial.c_str(), 1);
         },
         2},
        {"the ESD refuses the Z report",
         [this] {
             signFiled();
             sim->setRefusal("printer cover open", esdsim::Simulator::kUntilCleared, kCmdZReport);
         },
         -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startStation();
        c.arrange();

        EXPECT_EQ(PrintZReportEx(serial.c_str(), ""), -97);
        EXPECT_EQ(PrintZReport(serial.c_str(), path("z.txt").c_str()), c.printZReport);

        EXPECT_EQ(sim->snapshot().closedDays, 0);
        for (const char* suffix : {"_c.txt", "_d.txt", "_s.txt"}) {
            EXPECT_THAT(dayFiles(abc, 1, suffix), ElementsAre()) << suffix;
        }
        EXPECT_TRUE(gsis->uploads().empty());
    }
    EXPECT_THAT(person->asked, ElementsAre("No sign data,Do you want to print?", "No sign data,Do you want to print?"));
}

// After an accepted upload the ESD's clock follows the server's Date when
// the connection asks for it, and is not even read when it does not.
TEST_F(ClosureTest, AcceptedUploadSetsTheEsdClockOnlyWithSyncDtFlg) {
    for (const int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        startStation();
        SetSyncDtFlg(serial.c_str(), flag);
        // An hour behind the server (which runs on the station's clock); no
        // fiscal record yet, so the ESD takes it.
        const std::string behind = formatDateTime(DateTimeFormat::EsdClock, clock.wallNow() - std::chrono::hours(1));
        ASSERT_EQ(SetEsdDateTime(serial.c_str(), behind.c_str()), 0);
        signFiled();
        counter->reset();

        ASSERT_EQ(PrintZReportEx(serial.c_str(), ""), 0);

        EXPECT_EQ(counter->count(kCmdClock), flag == 1 ? 2 : 0);
        const auto esdTime = parseDateTime(DateTimeFormat::EsdClock, sim->snapshot().clock);
        ASSERT_TRUE(esdTime);
        const auto apart = std::chrono::abs(fromLocal(*esdTime) - clock.wallNow());
        EXPECT_EQ(apart < std::chrono::minutes(2), flag == 1);
    }
}

TEST_F(ClosureTest, RefeedAddsASecondSignatureLineToEachDocumentAndClosesTheDay) {
    startStation();
    for (int i = 0; i < 3; ++i) {
        signFiled();
    }
    std::vector<std::string> bFiled;
    std::vector<std::string> eFiled;
    for (const char* daily : {"0001", "0002", "0003"}) {
        const std::string stem = dayFolder(abc, 1) + RecordStem(serial, kStationDate, "0001", daily);
        bFiled.push_back(read(stem + "_b.txt"));
        eFiled.push_back(read(stem + "_e.txt"));
    }

    EXPECT_EQ(Refeed(serial.c_str()), 0);

    EXPECT_EQ(counter->count(kCmdRefeed), 1);
    EXPECT_EQ(sim->snapshot().closedDays, 1);
    EXPECT_EQ(dayFiles(abc, 1, "_s.txt").size(), 1u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const std::string stem = dayFolder(abc, 1) + RecordStem(serial, kStationDate, "0001", FourDigits(int(i) + 1));
        const auto bLines = lines(read(stem + "_b.txt"));
        ASSERT_EQ(bLines.size(), 2u);
        EXPECT_EQ(bLines[0] + "\r\n", bFiled[i]);
        EXPECT_EQ(blankPieces(bLines[1]), 5u);
        EXPECT_TRUE(bLines[1].ends_with(" " + serial)) << bLines[1];
        EXPECT_NE(bLines[1], bLines[0]);
        EXPECT_EQ(read(stem + "_e.txt"), eFiled[i]);
    }
}

// Each document is signed again up to five times while the ESD answers busy;
// one that stays busy keeps its single line and the others go on.
TEST_F(ClosureTest, RefeedTriesEachDocumentFiveTimesWhileTheEsdIsBusy) {
    struct Case {
        int busy;
        std::vector<std::size_t> lines;  // of the B files of documents 1-3
    };
    for (const auto& c : {Case{4, {2, 2, 2}}, Case{5, {1, 2, 2}}}) {
        SCOPED_TRACE(std::to_string(c.busy) + " busy answers");
        startStation();
        for (int i = 0; i < 3; ++i) {
            signFiled();
        }
        sim->setBusy(c.busy, kCmdSign);

        EXPECT_EQ(Refeed(serial.c_str()), 0);

        std::vector<std::size_t> found;
        for (const char* daily : {"0001", "0002", "0003"}) {
            const std::string bFile = dayFolder(abc, 1) + RecordStem(serial, kStationDate, "0001", daily) + "_b.txt";
            found.push_back(lines(read(bFile)).size());
        }
        EXPECT_EQ(found, c.lines);
        EXPECT_EQ(sim->snapshot().closedDays, 1);
    }
}

TEST_F(ClosureTest, RefeedWithoutDocumentsOrRefusedSignsNothing) {
    struct Case {
        const char* name;
        int documents;
        bool refused;
        int result;
        int closedDays;
    };
    const std::vector<Case> cases = {
        {"a day without documents is still closed", 0, false, -1, 1},
        {"a re-feed the ESD refuses goes no further", 1, true, -2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startStation();
        for (int i = 0; i < c.documents; ++i) {
            signFiled();
        }
        if (c.refused) {
            sim->setRefusal("re-feed not allowed", esdsim::Simulator::kUntilCleared, kCmdRefeed);
        }
        const long long signatures = esdSignatures();

        EXPECT_EQ(Refeed(serial.c_str()), c.result);

        EXPECT_EQ(esdSignatures(), signatures);
        EXPECT_EQ(sim->snapshot().closedDays, c.closedDays);
        EXPECT_EQ(dayFiles(abc, 1, "_s.txt").size(), static_cast<std::size_t>(c.closedDays));
    }
}

}  // namespace
}  // namespace seal::test
