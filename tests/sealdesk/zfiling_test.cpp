// The station's Z filing against a simulated ESD and tax server: the Z daily
// report of the reports window, the upload walk's answers and edge cases, the
// Z request of the invoice road, the previous-Z notice, the "Z" command, and
// the window's other actions.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "common/recordfiles.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/filesearch.h"
#include "sealdesk/core/config.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/closing/lostz.h"
#include "sealdesk/closing/reportactions.h"
#include "sealdesk/closing/sfileupload.h"
#include "sealdesk/closing/zfiling.h"
#include "tests/sealdesk/zstationkit.h"
#include "tests/support/sampleeline.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::FourDigits;
using seal::ZRecord;
using seal::test::ZStation;

// A 64-character key made only of 'B', so it differs from the kit's default key, which is made
// only of 'A'. The ERR;99 walk case gives it to the tax server so the server holds a key other
// than the ESD's.
const std::string kOtherKey(64, 'B');

// The upload walk up to Z n, as the reports window's "Send" runs it.
bool sendUpTo(ZStation& z, int n) {
    // Only EsdNo and ZNo are filled in, because that is all the walk here needs. For example, n =
    // 3 gives ZNo "0003". The function returns whether SendSFiles reported success.
    seal::TSRptRec record;
    record.EsdNo = z.serial;
    record.ZNo = FourDigits(n);
    return SendSFiles(z.station(), record);
}

// The names in a folder ending with the suffix.
std::vector<std::string> filesEnding(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    // The pattern is "*" plus the suffix, and only the bare file names are kept. Callers therefore
    // join each name to the folder themselves, as the Z command test does before reading the C
    // file.
    for (const auto& file : seal::findFiles(folder, "*" + suffix)) {
        names.push_back(file.filename().string());
    }
    return names;
}

std::vector<std::string> lines(const std::string& file) {
    // A file that cannot be read counts as an empty string, so a missing file fails the comparison
    // instead of throwing.
    return seal::test::AnswerLines(seal::readFileBytes(file).value_or(""));
}

bool logged(ZStation& z, const std::string& text) {
    // The station is drained before its log is read, so work it has already queued has run and its
    // lines are in the view.
    z.station().drain();
    for (const auto& line : z.view.logLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ZFilingTest, AZDailyReportFilesCDAndSInBothTreesRegistersOnceSendsAndMovesLastZSent) {
    ZStation z;
    // This fresh home has no stored last Z sent. The view's answer of 0 is what lets day 1 go out.
    // Compare the first walk case, where no answer is given and nothing is sent.
    z.view.lastZAnswer = 0;
    z.start();
    const TActionSummary summary = IssueReport(z.station(), ReportType::ZDaily, {z.serial}, {});
    EXPECT_EQ(summary.done, 1);
    EXPECT_EQ(summary.failed, 0);
    // Both the record tree and the backup tree must hold exactly one C, one D and one S file in
    // the day-1 folder.
    for (const auto* root : {&z.config.abcFile, &z.config.BackupFile}) {
        for (const char* suffix : {"_c.txt", "_d.txt", "_s.txt"}) {
            EXPECT_EQ(filesEnding(z.zFolder(*root, 1), suffix).size(), 1u) << *root << suffix;
        }
    }
    EXPECT_TRUE(ZFilesExist(z.config, z.serial, 1));
    EXPECT_EQ(z.acceptedDays(), std::vector<int>{1});
    // Last Z sent moves from the 0 given above to 1, the day just accepted.
    EXPECT_EQ(ReadLastZSend(z.home, z.serial), 1);
    EXPECT_EQ(z.statuses(), (std::map<std::string, std::string>{{"0001", "Send OK"}}));
    const auto infos = z.view.infos();
    EXPECT_NE(std::find(infos.begin(), infos.end(), "Issue and Send OK"), infos.end());

    // Getting a Z back whose files are all there registers it again: still one row.
    TReportRange zOne;
    zOne.fromNo = 1;
    // Getting back Z 1, whose files all exist, must still count as done. The SRpt list staying at
    // one row shows that registering the same Z twice adds no row.
    EXPECT_EQ(IssueReport(z.station(), ReportType::LostZ, {z.serial}, zOne).done, 1);
    EXPECT_EQ(z.station().data().ListSRpt(z.serial).size(), 1u);
}

// One walk scenario. A home is set up from lastZSent and viewGives, `days` days are closed on the
// ESD, then prepare runs. The walk goes up to sendUpTo, the common expectations are checked, and
// check runs last.
struct WalkCase {
    const char* name;
    std::optional<int> lastZSent;  // stored before the walk; nothing: not set
    std::optional<int> viewGives;  // what the person asked for last Z sent gives
    // The key the tax server holds for the ESD. kOtherKey makes every upload fail the key check.
    std::string serverKey;
    int days;  // closed on the ESD before the walk, nothing filed by the station
    std::function<void(ZStation&, const std::vector<ZRecord>&)> prepare;
    // The Z number passed to sendUpTo; the walk covers days up to it.
    int sendUpTo;
    bool sent;
    std::vector<int> accepted;
    // Last Z sent read back after the walk. kLastZNotSet means it is still unset.
    int lastZAfter;
    // The expected ZNo-to-Status map of the SRpt rows. An empty map means the walk registered no
    // row.
    std::map<std::string, std::string> statuses;
    std::function<void(ZStation&, const std::vector<ZRecord>&)> check;
};

// A prepare or check step that does nothing, for cases with nothing extra.
void nothing(ZStation&, const std::vector<ZRecord>&) {}

// The dated S file of a closed day in the record tree.
std::string sFileOf(ZStation& z, const ZRecord& record) {
    // The path is built as the day folder in the record tree, then serial + Z date-time + Z number
    // + "_s.txt". For example, zno "0001" selects the folder ending "/0001/" through std::stoi,
    // and the file name ends "0001_s.txt".
    return z.zFolder(z.config.abcFile, std::stoi(record.zno)) + z.serial + record.zDateTime + record.zno + "_s.txt";
}

TEST(ZFilingTest, TheUploadWalkFollowsTheServersAnswersAndRebuildsWhatIsMissing) {
    const WalkCase cases[] = {
        {"last Z sent not set and nobody gives it: nothing is sent", std::nullopt, std::nullopt,
         seal::test::kZStationKey, 1, nothing, 1, false, {}, kLastZNotSet, {},
         [](ZStation& z, const std::vector<ZRecord>&) {
             const auto questions = z.view.questions();
             EXPECT_NE(std::find(questions.begin(), questions.end(), "NEED TO SET THE Z NUMBER, SET NOW?"),
                       questions.end());
         }},
        {"last Z sent not set, the person gives 0: stored and the day sent", std::nullopt, 0,
         seal::test::kZStationKey, 1, nothing, 1, true, {1}, 1, {{"0001", "Send OK"}}, nothing},
        {"ERR;3;2 marks the rows 1..2 sent and the walk resumes at 3", 0, std::nullopt, seal::test::kZStationKey, 4,
         [](ZStation& z, const std::vector<ZRecord>&) {
             // The server is told it already holds days up to 2, and days 1 and 2 are filed
             // locally through GetLostZ. The walk from day 1 then meets ERR;3;2, marks rows 1 and
             // 2 as sent, and uploads only days 3 and 4.
             z.gsis->setLastZ(z.serial, 2);
             const auto esd = FindStationEsd(z.config, z.serial);
             for (int day : {1, 2}) {
                 seal::TSRptRec row;
                 ASSERT_TRUE(GetLostZ(z.station(), *esd, day, true, row));
             }
         },
         4, true, {3, 4}, 4, {{"0001", "Send OK"}, {"0002", "Send OK"}, {"0003", "Send OK"}, {"0004", "Send OK"}},
         [](ZStation& z, const std::vector<ZRecord>&) {
             const auto balloons = z.view.balloons();
             EXPECT_NE(std::find(balloons.begin(), balloons.end(), "Z has already been received"), balloons.end());
         }},
        {"ERR;99 stops the walk with its own status", 0, std::nullopt, kOtherKey, 2, nothing, 2, false, {}, 0,
         {{"0001", "AES key error, system error 99"}}, nothing},
        {"an S file that exists is sent as it stands", 0, std::nullopt, seal::test::kZStationKey, 1,
         [](ZStation& z, const std::vector<ZRecord>& days) {
             fs::create_directories(z.zFolder(z.config.abcFile, 1));
             // The existing S file holds a KEPT E line that the ESD never produced. Finding that
             // line unchanged afterwards shows the file was uploaded without being rebuilt. No
             // SRpt row is expected for this case.
             ASSERT_TRUE(seal::writeFileReplacing(
                 sFileOf(z, days[0]), seal::test::SampleELine(z.serial, "0001", "0001", "KEPT") + "\r\n" +
                                          days[0].dLine + "\r\n"));
         },
         1, true, {1}, 1, {},
         [](ZStation& z, const std::vector<ZRecord>& days) {
             EXPECT_EQ(lines(sFileOf(z, days[0])),
                       (std::vector<std::string>{seal::test::SampleELine(z.serial, "0001", "0001", "KEPT"),
                                                 days[0].dLine}));
         }},
        {"two E files of one daily number give one line", 0, std::nullopt, seal::test::kZStationKey, 1,
         [](ZStation& z, const std::vector<ZRecord>&) {
             const std::string folder = z.zFolder(z.config.abcFile, 1);
             fs::create_directories(folder);
             // Two E files share daily number 0001 but differ in the date part of the name. The
             // check expects only the "240101" line in the S file.
             for (const char* date : {"240101", "240102"}) {
                 ASSERT_TRUE(seal::writeFileReplacing(folder + z.serial + date + "00010001_e.txt",
                                                      seal::test::SampleELine(z.serial, "0001", "0001", date) + "\r\n"));
             }
         },
         1, true, {1}, 1, {{"0001", "Send OK"}},
         [](ZStation& z, const std::vector<ZRecord>& days) {
             EXPECT_EQ(lines(sFileOf(z, days[0])),
                       (std::vector<std::string>{seal::test::SampleELine(z.serial, "0001", "0001", "240101"),
                                                 days[0].dLine}));
         }},
        {"an S file named without its date is rebuilt from the ESD first", 0, std::nullopt,
         seal::test::kZStationKey, 1,
         [](ZStation& z, const std::vector<ZRecord>&) {
             const std::string folder = z.zFolder(z.config.abcFile, 1);
             fs::create_directories(folder);
             // An S file without the date-time in its name does not count as the day's file. The
             // walk rebuilds the dated one from the ESD, holding just the D line, and that dated
             // name is what gets uploaded.
             ASSERT_TRUE(seal::writeFileReplacing(folder + z.serial + "0001_s.txt", "not a day\r\n"));
         },
         1, true, {1}, 1, {{"0001", "Send OK"}},
         [](ZStation& z, const std::vector<ZRecord>& days) {
             EXPECT_EQ(lines(sFileOf(z, days[0])), std::vector<std::string>{days[0].dLine});
             EXPECT_EQ(z.gsis->uploads().back().fileName, fs::path(sFileOf(z, days[0])).filename().string());
         }},
        {"an HTTP failure keeps last Z sent at the last day accepted", 0, std::nullopt, seal::test::kZStationKey, 3,
         [](ZStation& z, const std::vector<ZRecord>&) {
             // Day 1 is sent while the server still answers normally, then every later upload
             // returns HTTP 500. Day 2's failure stops the walk, so last Z sent stays at 1 and day
             // 3 is never posted. That leaves two uploads in total.
             ASSERT_TRUE(sendUpTo(z, 1));
             z.gsis->setHttpStatus(500);
         },
         3, false, {1}, 1, {{"0001", "Send OK"}, {"0002", "(unknown error)"}},
         [](ZStation& z, const std::vector<ZRecord>&) {
             EXPECT_EQ(z.gsis->uploads().size(), 2u) << "day 3 is not tried";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own station, home and simulators, so nothing stored by one case
        // reaches the next.
        ZStation z(c.serverKey);
        // When the case has no value, no last Z sent is written at all, so the station finds it
        // unset.
        if (c.lastZSent) {
            ASSERT_TRUE(WriteLastZSend(z.home, z.serial, *c.lastZSent));
        }
        z.view.lastZAnswer = c.viewGives;
        z.start();
        // The days are closed through the device library only, so the station has filed none of
        // them. The size is asserted because prepare and check index into `days`.
        const auto days = z.closeDays(c.days);
        ASSERT_EQ(days.size(), static_cast<std::size_t>(c.days));
        c.prepare(z, days);
        EXPECT_EQ(sendUpTo(z, c.sendUpTo), c.sent);
        EXPECT_EQ(z.acceptedDays(), c.accepted);
        EXPECT_EQ(ReadLastZSend(z.home, z.serial), c.lastZAfter);
        EXPECT_EQ(z.statuses(), c.statuses);
        c.check(z, days);
    }
}

// A tax server that answers every upload "ERR;3;1": it claims to hold the
// days up to 1, whichever day it is sent.
class HoldsDayOneServer {
public:
    HoldsDayOneServer() {
        // A POST to any path is counted and answered "ERR;3;1", whatever day it carries.
        http_.Post(R"(/.*)", [this](const httplib::Request&, httplib::Response& response) {
            ++posts;
            response.set_content("ERR;3;1", "text/plain");
        });
        // The server binds to a free loopback port, listens on its own thread, and the constructor
        // spins until it is running. This lets url() be used right away without racing the first
        // upload.
        port_ = http_.bind_to_any_port("127.0.0.1");
        serving_ = std::thread([this] { http_.listen_after_bind(); });
        while (!http_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~HoldsDayOneServer() {
        // stop() comes before join() because listen_after_bind() does not return until the server
        // is stopped. Joining first would block forever.
        http_.stop();
        serving_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // This is atomic because the handler increments it on the server's threads while the test
    // reads it.
    std::atomic<int> posts{0};

private:
    httplib::Server http_;
    int port_ = 0;
    std::thread serving_;
};

TEST(ZFilingTest, AServerClaimingToHoldLessThanTheDaySentStopsTheWalkInsteadOfGoingBack) {
    HoldsDayOneServer server;
    ZStation z;
    z.setConfig("General", "GSISUrl", server.url());
    // With last Z sent at 1, the walk to 3 starts at day 2. The server's claim to hold only day 1
    // is below the day sent. The walk must record that answer for row 0002 and stop, without
    // resending day 2 or going back to day 1.
    ASSERT_TRUE(WriteLastZSend(z.home, z.serial, 1));
    z.start();
    z.closeDays(3);
    EXPECT_FALSE(sendUpTo(z, 3));
    EXPECT_EQ(server.posts.load(), 1) << "day 2 once, never again";
    EXPECT_EQ(ReadLastZSend(z.home, z.serial), 1);
    EXPECT_EQ(z.statuses(), (std::map<std::string, std::string>{{"0002", "ERR;3;1(Z has already been sent)"}}));
}

TEST(ZFilingTest, AnswerStatusesAreCutAfter250Characters) {
    // A known error code gets its text appended in parentheses.
    EXPECT_EQ(UploadFailureStatus("ERR;4"), "ERR;4(Missing previous Z)");
    // The reply is 6 + 300 = 306 characters, so with any suffix it passes 250. The status keeps
    // only the first 240 characters and adds "...".
    const std::string longReply = "ERR;7;" + std::string(300, 'x');
    const std::string status = UploadFailureStatus(longReply);
    EXPECT_EQ(status, longReply.substr(0, 240) + "...");
    const std::string fits = "ERR;7;" + std::string(229, 'x');  // 250 with "(unknown error)"
    EXPECT_EQ(UploadFailureStatus(fits), fits + "(unknown error)");
}

TEST(ZFilingTest, TheRoadsZRequestIssuesTheZAndTheInvoiceIsSignedOnTheNewDay) {
    ZStation z;
    ASSERT_TRUE(WriteLastZSend(z.home, z.serial, 0));
    z.setConfig("Options", "flgManageDocs", "0");
    seal::test::AddInvoiceRule(z.home);
    z.start();
    // The ESD now reports its 24 hours expired. The road must therefore issue the Z of day 1
    // before signing, which is why the answer's eighth line shows day 2.
    z.esd->setExpired24h(true);
    ASSERT_TRUE(seal::writeFileReplacing(z.config.RequestFile + "Invoice0001.txt",
                                         "INVOICE 1\r\nItem 10,00\r\n#E#"
                                         "123456789;987654321;;173;A;1;10,00;0;0;0;0;2,40;0;0;0;12,40;EUR"));
    // The "I" command file is written only after the invoice file it acts on.
    ASSERT_TRUE(seal::writeFileReplacing(z.config.RequestFile + "Command0001.txt", "I\r\n"));
    const auto answer = seal::test::AwaitAnswer(z.config.AnswerFile + "Answer0001.txt");
    // At least eight lines are asserted before answer[7] is read.
    ASSERT_GE(answer.size(), 8u);
    EXPECT_EQ(answer[0], "0");
    EXPECT_EQ(answer[7], "0002") << "signed on the day after the Z";
    EXPECT_EQ(z.view.reportsShown(), 1);
    EXPECT_TRUE(ZFilesExist(z.config, z.serial, 1));
    EXPECT_EQ(z.acceptedDays(), std::vector<int>{1});
    EXPECT_EQ(z.statuses(), (std::map<std::string, std::string>{{"0001", "Send OK"}}));
}

TEST(ZFilingTest, ThePreviousZNoticeGetsTheMissingDaysBackThenSendsThem) {
    ZStation z;
    ASSERT_TRUE(WriteLastZSend(z.home, z.serial, 0));
    z.start();
    z.closeDays(3);
    // Day 2 was filed here before: only days 1 and 3 come from the ESD.
    const auto esd = FindStationEsd(z.config, z.serial);
    seal::TSRptRec row;
    ASSERT_TRUE(GetLostZ(z.station(), *esd, 2, true, row));
    // The notice names Z 3 as the previous Z. Days 1 and 3 lack local files, while day 2 was filed
    // just above. All three must end up accepted.
    z.station().post(event::PreviousZ{z.serial, 3});
    // The days are got back and sent on the road's closing thread; the last
    // step is the last Z sent.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadLastZSend(z.home, z.serial) != 3 && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    z.station().drain();
    EXPECT_EQ(z.view.reportsShown(), 1);
    for (int day : {1, 3}) {
        EXPECT_TRUE(logged(z, z.serial + ": " + FourDigits(day) + ": Get OK")) << day;
        EXPECT_EQ(filesEnding(z.zFolder(z.config.BackupFile, day), "_d.txt").size(), 1u) << day;
    }
    // No "Get" line for 0002 confirms that the day already filed locally was not fetched again
    // from the ESD.
    EXPECT_FALSE(logged(z, z.serial + ": 0002: Get"));
    EXPECT_EQ(z.acceptedDays(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ReadLastZSend(z.home, z.serial), 3);
    for (int day : {1, 2, 3}) {
        EXPECT_TRUE(ZFilesExist(z.config, z.serial, day)) << day;
    }
}

struct ZCommandCase {
    const char* name;
    // Runs after start and before the Z command is posted. It sets up how the upload or the ESD
    // behaves.
    std::function<void(ZStation&)> before;
    std::vector<std::string> firstLines;  // the answer's first two lines
    std::vector<int> accepted;
};

TEST(ZFilingTest, TheZCommandAnswersPerEsdWhetherItsDayWasIssuedAndSent) {
    const ZCommandCase cases[] = {
        {"issued and sent", [](ZStation&) {}, {"0 0", "000 000 000"}, {1}},
        {"issued, the upload failed", [](ZStation& z) { z.gsis->setHttpStatus(500); }, {"0 1", "000 000 000"}, {}},
        {"ESD not reachable", [](ZStation& z) { z.esd->stop(); }, {"2", "000 000 008"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZStation z;
        ASSERT_TRUE(WriteLastZSend(z.home, z.serial, 0));
        z.start();
        c.before(z);
        ASSERT_TRUE(seal::writeFileReplacing(z.config.RequestFile + "Command7.txt", "Z\r\n"));
        // The answer for a Z command is named after the ESD's serial, not after the command file's
        // number.
        const auto answer = seal::test::AwaitAnswer(z.config.AnswerFile + "AnswerZ_" + z.serial + ".txt");
        ASSERT_GE(answer.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(answer.begin(), answer.begin() + 2), c.firstLines);
        EXPECT_EQ(z.acceptedDays(), c.accepted);
        if (answer[0].starts_with("0")) {
            ASSERT_EQ(answer.size(), 8u);
            const std::string folder = z.zFolder(z.config.abcFile, 1);
            const auto cFiles = filesEnding(folder, "_c.txt");
            ASSERT_EQ(cFiles.size(), 1u);
            EXPECT_EQ(lines(folder + cFiles[0]), std::vector<std::string>{answer[2]});
            EXPECT_EQ(answer[3], "0001");
            EXPECT_EQ(cFiles[0], z.serial + answer[4] + "0001_c.txt");
            EXPECT_EQ(answer[5], z.serial);
        }
    }
}

// A printed report type, with the info text expected after a run that succeeds and after one the
// ESD refuses.
struct PrintedReportCase {
    ReportType type;
    const char* done;
    const char* failed;
};

TEST(ReportActionsTest, PrintedReportsGiveTheirMessagesPerEsdAndARefusalFailsOnlyThatEsd) {
    const PrintedReportCase cases[] = {
        {ReportType::XDaily, "Issue X Report OK", "Issue X Report Fail"},
        {ReportType::FiscalByDate, "Issue Fiscal Report OK", "Issue Fiscal Report Fail"},
        {ReportType::FiscalByZ, "Issue Fiscal Report OK", "Issue Fiscal Report Fail"},
        {ReportType::ReprintByDate, "Reprint Z Report OK", "Reprint Z Report Fail"},
        {ReportType::ReprintByZ, "Reprint Z Report OK", "Reprint Z Report Fail"},
    };
    ZStation z;
    z.start();
    z.closeDays(1);
    // The date range is today only, and toNo is 1. Date-based and Z-based report types can then
    // both cover the one day closed above.
    const std::string today = seal::formatDateTime(seal::DateTimeFormat::Date8, std::chrono::system_clock::now());
    TReportRange range;
    range.fromDate = range.toDate = today;
    range.toNo = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done);
        const auto before = z.view.infos().size();
        // An empty ESD list still counts one done here, the kit's single ESD.
        const TActionSummary done = IssueReport(z.station(), c.type, {}, range);
        EXPECT_EQ(done.done, 1);
        // The ESD is set to refuse. The next run must count that ESD as failed without marking the
        // run stopped.
        z.esd->setRefusal("refused", 1);
        const TActionSummary failed = IssueReport(z.station(), c.type, {z.serial}, range);
        EXPECT_EQ(failed.failed, 1);
        EXPECT_FALSE(failed.stopped);
        const auto infos = z.view.infos();
        // Only the infos added since `before` are compared, so earlier cases' messages do not
        // matter. Each case must add exactly its success text followed by its failure text.
        EXPECT_EQ(std::vector<std::string>(infos.begin() + static_cast<long>(before), infos.end()),
                  (std::vector<std::string>{c.done, c.failed}));
    }
}

TEST(ReportActionsTest, CheckLostZGetsEveryIncompleteDayBackWithItsSFileAndSendFromZIsLastSentPlusOne) {
    ZStation z;
    z.start();
    z.closeDays(3);
    // One ESD is checked, so done is 1 even though three days are rebuilt.
    const TActionSummary checked = CheckLostZReports(z.station(), {z.serial});
    EXPECT_EQ(checked.done, 1);
    for (int day : {1, 2, 3}) {
        EXPECT_TRUE(ZFilesExist(z.config, z.serial, day)) << day;
    }
    EXPECT_EQ(z.station().data().ListSRpt(z.serial).size(), 3u);
    EXPECT_TRUE(logged(z, z.serial + ": Get Lost Z Report OK."));
    EXPECT_TRUE(z.acceptedDays().empty()) << "checking sends nothing";
    // The run counts its ESDs around the days' own steps.
    const auto progress = z.view.progress();
    ASSERT_GE(progress.size(), 3u);
    // The progress text is the serial followed by ESDs finished over ESDs in the run. It starts at
    // 0/1 and ends at 1/1, with the days' own steps in between.
    EXPECT_EQ(progress.front(), z.serial + " 0/1");
    EXPECT_EQ(progress.back(), z.serial + " 1/1");

    EXPECT_EQ(ReadSendFromZ(z.home, z.config.esdList).at(0).lastZ, 0) << "not set";
    // SaveSendFromZ stores the day to send from minus one as last Z sent. Sending from 3 gives 2,
    // and reading send-from back gives 3 again.
    ASSERT_TRUE(SaveSendFromZ(z.home, {{z.serial, 3}}));
    EXPECT_EQ(ReadLastZSend(z.home, z.serial), 2);
    EXPECT_EQ(ReadSendFromZ(z.home, z.config.esdList).at(0).lastZ, 3);
}

}  // namespace
