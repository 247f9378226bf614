// The "?", "X" and "Z" commands across a stop of the station: each command
// is journaled before any ESD is asked, its file stays until every answer is
// in place, and a new station on the same home answers each ESD once and
// issues a Z once, wherever the stop came.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sealdesk/closing/zdayfiles.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/road/answerwriter.h"
#include "sealdesk/road/commandjournal.h"
#include "sealdesk/road/testxzcommand.h"
#include "tests/sealdesk/fakeroadstation.h"
#include "tests/sealdesk/roadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/sealdesk/zstationkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::test::Eventually;

// How far the station had come with the command when it stopped.
enum class Reached { Nothing, Rows, Issued, Filed, Published };

struct CrashCase {
    const char* name;
    Reached reached;
};

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    ASSERT_TRUE(seal::writeFileReplacing(path, text));
}

// The rows a station that stopped there left, for the one command on one ESD.
void journalUpTo(const std::string& home, Reached reached, TCommandRow row) {
    if (reached == Reached::Nothing) {
        return;
    }
    CommandJournal journal(home);
    std::vector<TCommandRow> rows{std::move(row)};
    journal.Begin(rows);
    if (reached >= Reached::Issued) {
        journal.MarkIssuing(rows[0].id, rows[0].kind == TestXZKind::Z ? 1 : 0);
    }
    if (reached >= Reached::Filed) {
        journal.MarkAnswering(rows[0].id);
    }
}

bool finished(const std::string& home, const std::string& command) {
    return !fs::exists(command) && CommandJournal(home).Rows().empty();
}

TEST(ZCommandRestartTest, AnswersOnceAndIssuesOneZWhereverTheStationStopped) {
    const CrashCase cases[] = {
        {"before the rows were written", Reached::Nothing},
        {"after the rows were written", Reached::Rows},
        {"after the Z was issued, before it was filed", Reached::Issued},
        {"after the Z was filed, before its answer was published", Reached::Filed},
        {"after the answer was published, before the command file went", Reached::Published},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seal::test::ZStation z;
        z.view.lastZAnswer = 0;
        z.start();
        const std::string command = z.config.RequestFile + "Command1.txt";
        const std::string answer = z.config.AnswerFile + TestXZAnswerName(TestXZKind::Z, "1", z.serial);
        // What the stopped station had answered, when it had come that far.
        std::vector<std::string> given;
        if (c.reached >= Reached::Issued) {
            const auto records = z.closeDays(1);
            ASSERT_EQ(records.size(), 1u);
            if (c.reached >= Reached::Filed) {
                const auto esd = FindStationEsd(z.config, z.serial);
                ASSERT_TRUE(esd.has_value());
                ASSERT_EQ(FileZDay(z.station(), *esd, records[0]), ZDayFiling::Sent);
                given = {"0 0", records[0].status, records[0].cLine, records[0].zno, records[0].zDateTime, z.serial,
                         "0000", "00000000"};
            }
        }
        z.stop();
        writeLines(command, {"Z"});
        journalUpTo(z.home, c.reached,
                    {.command = command, .kind = TestXZKind::Z, .esdNo = z.serial, .answer = answer});
        if (c.reached == Reached::Filed) {
            writeLines(StagedAnswerPath(answer), given);
        } else if (c.reached == Reached::Published) {
            writeLines(answer, given);
        }

        z.start();
        EXPECT_TRUE(Eventually([&] { return finished(z.home, command); }));
        z.stop();
        EXPECT_EQ(z.esd->snapshot().closedDays, 1) << "one Z issued";
        EXPECT_TRUE(ZFilesExist(z.config, z.serial, 1)) << "the closed day filed";
        EXPECT_FALSE(fs::exists(StagedAnswerPath(answer)));
        const auto lines = seal::test::AwaitAnswer(answer);
        if (given.empty()) {
            ASSERT_EQ(lines.size(), 8u);
            EXPECT_EQ(lines[0], "0 0");
            EXPECT_EQ(lines[3], "0001");
            EXPECT_EQ(lines[5], z.serial);
        } else {
            EXPECT_EQ(lines, given) << "the answer given before the stop, not a second one";
        }
    }
}

// The road's 24-hour Z left by a stop: filed when the ESD closed the day,
// dropped when it was never issued (its worker asks again); never issued by
// the start.
TEST(DailyZRestartTest, IsFiledWhenIssuedAndNeverIssuedAgain) {
    const CrashCase cases[] = {
        {"before the Z was asked for", Reached::Rows},
        {"after the Z was issued, before it was filed", Reached::Issued},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seal::test::ZStation z;
        z.view.lastZAnswer = 0;
        z.start();
        const int closed = c.reached == Reached::Issued ? 1 : 0;
        ASSERT_EQ(z.closeDays(closed).size(), static_cast<std::size_t>(closed));
        z.stop();
        TCommandRow row;
        row.kind = TestXZKind::Z;
        row.esdNo = z.serial;
        journalUpTo(z.home, c.reached, row);

        z.start();
        EXPECT_TRUE(Eventually([&] { return CommandJournal(z.home).Rows().empty(); }));
        z.stop();
        EXPECT_EQ(z.esd->snapshot().closedDays, closed);
        EXPECT_EQ(ZFilesExist(z.config, z.serial, 1), closed == 1);
    }
}

// A station with its road on one simulated ESD, stopped and started again on
// the same home.
class XCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        serial_ = seal::test::FreshSerial();
        esd_ = seal::test::StartEsd(serial_);
        home_ = temp_.folder() + "home/";
        seal::test::PrepareHome(home_, {seal::test::EsdRow(serial_, esd_->port())});
        start();
    }
    void TearDown() override { running_.reset(); }

    void start() {
        running_ = std::make_unique<seal::test::RoadStation>(home_, view_, clock_);
        config_ = running_->station().config();
    }
    void stop() { running_.reset(); }

    int xReports() const {
        const auto printouts = esd_->printouts();
        return static_cast<int>(std::count_if(printouts.begin(), printouts.end(), [](const std::string& printout) {
            return printout.starts_with("X REPORT");
        }));
    }

    bool logged(const std::string& part) const {
        const auto lines = view_.logLines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    seal::test::TempDir temp_;
    seal::test::ManualClock clock_;
    std::string serial_;
    std::unique_ptr<seal::esdsim::Simulator> esd_;
    std::string home_;
    seal::test::RecordingView view_;
    std::unique_ptr<seal::test::RoadStation> running_;
    TConfigRec config_;
};

// An X changes nothing on the ESD: one in flight at a stop is printed again,
// and the log says so.
TEST_F(XCommandTest, ARestartAnswersOnceAndPrintsAnXInFlightAgain) {
    const CrashCase cases[] = {
        {"before the rows were written", Reached::Nothing},
        {"after the rows were written", Reached::Rows},
        {"while the X was being printed", Reached::Issued},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string command = config_.RequestFile + "Command" + std::to_string(++run) + ".txt";
        const std::string answer = config_.AnswerFile + TestXZAnswerName(TestXZKind::X, "", serial_);
        const int printedBefore = xReports();
        stop();
        writeLines(command, {"X"});
        journalUpTo(home_, c.reached,
                    {.command = command, .kind = TestXZKind::X, .esdNo = serial_, .answer = answer});
        start();
        EXPECT_TRUE(Eventually([&] { return finished(home_, command); }));
        EXPECT_EQ(seal::test::AwaitAnswer(answer), (std::vector<std::string>{"0", "000 000 000"}));
        EXPECT_EQ(xReports(), printedBefore + 1);
        if (c.reached == Reached::Issued) {
            EXPECT_TRUE(Eventually([&] { return logged("printed again"); }));
        }
        fs::remove(answer);
    }
}

struct HeldCase {
    const char* verb;
    const char* commandFile;
    TestXZKind kind;
    const char* identifier;
};

// While an ESD's answer cannot be put in place (the business program has not
// read the last one), the command file stays and stays in progress; it goes
// once the answer is in place.
TEST_F(XCommandTest, TheCommandFileStaysUntilItsAnswerIsInPlace) {
    const HeldCase cases[] = {
        {"?", "Command7.txt", TestXZKind::Test, "7"},
        {"X", "Command8.txt", TestXZKind::X, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        const std::string command = config_.RequestFile + c.commandFile;
        const std::string answer = config_.AnswerFile + TestXZAnswerName(c.kind, c.identifier, serial_);
        writeLines(answer, {"unread"});
        writeLines(command, {c.verb});
        CommandJournal journal(home_);
        ASSERT_TRUE(Eventually([&] { return journal.Has(command); }));
        EXPECT_TRUE(fs::exists(command));
        const auto inProgress = running_->road().Queue().InProgressPaths();
        EXPECT_NE(std::find(inProgress.begin(), inProgress.end(), command), inProgress.end());

        fs::remove(answer);
        EXPECT_EQ(seal::test::AwaitAnswer(answer).at(0), "0");
        EXPECT_TRUE(Eventually([&] { return finished(home_, command); }));
        EXPECT_FALSE(running_->road().Queue().Contains(command));
        fs::remove(answer);
    }
}

}  // namespace
