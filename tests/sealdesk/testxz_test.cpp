// The "?" and "X" commands: a command file in the Request folder, the
// headless station with its document road against simulated ESDs, and one
// answer file per ESD.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/esdinfo.h"
#include "platform/files.h"
#include "sealdesk/core/station.h"
#include "sealdesk/road/documentroad.h"
#include "sealdesk/road/testxzcommand.h"
#include "tests/sealdesk/roadstation.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace seal::station;
using seal::test::TempDir;

struct IdentifierCase {
    const char* name;
    const char* commandFile;
    const char* identifier;
};

// PrefixTriples is built from three parallel ';'-separated lists. Per the table, the identifier is
// the text between a command prefix and the first dot. For example, "/req/CommandB7.txt" yields
// "7" rather than "B7", so the longer prefix "CommandB" is the one stripped. A file whose name
// starts with no listed command prefix yields an empty identifier.
TEST(TestIdentifierTest, IsTheNameBetweenItsCommandPrefixAndTheFirstDot) {
    const auto triples = PrefixTriples("Invoice;InvoiceB", "Command;CommandB", "Answer;AnswerB");
    const IdentifierCase cases[] = {
        {"number", "/req/Command12.txt", "12"},
        {"no identifier", "/req/Command.txt", ""},
        {"cut at the first dot", "/req/Command12.a.txt", "12"},
        {"the longer prefix of its triple", "/req/CommandB7.txt", "7"},
        {"prefix of no triple", "/req/Other12.txt", ""},
    };
    // The row name is streamed into the failure message so that a failing row can be told apart
    // from the others.
    for (const auto& c : cases) {
        EXPECT_EQ(TestIdentifier(c.commandFile, triples), c.identifier) << c.name;
    }
}

// A test answer keeps its identifier before the underscore, even when that identifier is empty. An
// X answer drops the identifier it is given, so every X for one ESD writes to the same "AnswerX_"
// + serial name.
TEST(TestIdentifierTest, AnswerNamesFollowKindIdentifierAndSerial) {
    EXPECT_EQ(TestXZAnswerName(TestXZKind::Test, "12", "ES000000001"), "AnswerTest12_ES000000001.txt");
    EXPECT_EQ(TestXZAnswerName(TestXZKind::Test, "", "ES000000001"), "AnswerTest_ES000000001.txt");
    EXPECT_EQ(TestXZAnswerName(TestXZKind::X, "12", "ES000000001"), "AnswerX_ES000000001.txt");
}

// "ssnnhhddmmyy" of the simulator's clock as "yymmddhhnn".
std::string signatureTime(const std::string& esdClock) {
    // Seconds are dropped and the remaining pairs are reversed. For example, the clock
    // "001122334455" gives "55" + "44" + "33" + "22" + "11" = "5544332211".
    return esdClock.substr(10, 2) + esdClock.substr(8, 2) + esdClock.substr(6, 2) + esdClock.substr(4, 2) +
           esdClock.substr(2, 2);
}

// The value is zero-filled on the left to at least `width` digits, and never cut. For example,
// padded(7, 4) is "0007" and padded(12345, 4) is "12345".
std::string padded(long long value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld", width, value);
    return text;
}

// The prefix must match at the very start of a printout; the text after "0001-" is not checked.
bool printedXReport(const seal::esdsim::Simulator& esd) {
    for (const auto& printout : esd.printouts()) {
        if (printout.starts_with("X REPORT 0001-")) {
            return true;
        }
    }
    return false;
}

// A station with its document road on `count` simulated ESDs.
class TestXZTest : public ::testing::Test {
protected:
    // Index i of serials_ and esds_ refers to the same device, and each configuration row carries
    // that simulator's port. configure() only writes the home folder, so tests may stop a
    // simulator or set paper-out before calling start().
    void configure(int count) {
        std::vector<TCommInfoRec> rows;
        for (int i = 0; i < count; ++i) {
            serials_.push_back(seal::test::FreshSerial());
            esds_.push_back(seal::test::StartEsd(serials_.back()));
            rows.push_back(seal::test::EsdRow(serials_.back(), esds_.back()->port()));
        }
        home_ = temp_.folder() + "home/";
        seal::test::PrepareHome(home_, rows);
    }
    // Resetting running_ here stops the station while the simulators, the view and the temporary
    // home it uses still exist.
    void TearDown() override { running_.reset(); }

    // config_ is copied from the station once it has loaded its home, so drop() and answerPath()
    // are only valid after start().
    void start() {
        running_ = std::make_unique<seal::test::RoadStation>(home_, view_, clock_);
        config_ = running_->station().config();
    }

    // The command file holds the verb on a single CRLF-terminated line.
    void drop(const std::string& commandFile, const std::string& verb) {
        ASSERT_TRUE(seal::writeFileReplacing(config_.RequestFile + commandFile, verb + "\r\n"));
    }

    std::string answerPath(const std::string& name) const { return config_.AnswerFile + name; }

    std::vector<std::string> awaitAnswer(const std::string& name) { return seal::test::AwaitAnswer(answerPath(name)); }

    // Declared first, so the temporary folder is destroyed after every other member that refers to
    // it.
    TempDir temp_;
    seal::test::ManualClock clock_;
    std::vector<std::string> serials_;
    // Owns the simulators; each entry is aligned with serials_ by index.
    std::vector<std::unique_ptr<seal::esdsim::Simulator>> esds_;
    std::string home_;
    seal::test::RecordingView view_;
    std::unique_ptr<seal::test::RoadStation> running_;
    TConfigRec config_;
};

struct CommandCase {
    const char* name;
    const char* commandFile;
    const char* verb;
    const char* answerStem;  // + serial + ".txt"
};

// Each case snapshots every ESD before dropping its command. A test answer's signature time may
// have been read before or after the clock moved, and its counters are compared with the state
// after the answer.
TEST_F(TestXZTest, EveryEsdAnswersInItsOwnFile) {
    configure(2);
    start();
    const CommandCase cases[] = {
        {"test with identifier", "Command12.txt", "?", "AnswerTest12_"},
        {"test without identifier", "Command.txt", "?", "AnswerTest_"},
        {"X report", "Command5.txt", "X", "AnswerX_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<seal::esdsim::DeviceSnapshot> before;
        for (const auto& esd : esds_) {
            before.push_back(esd->snapshot());
        }
        drop(c.commandFile, c.verb);
        for (std::size_t i = 0; i < esds_.size(); ++i) {
            const std::string& serial = serials_[i];
            const auto answer = awaitAnswer(c.answerStem + serial + ".txt");
            // Every answer starts with the same two lines; only test answers continue after them.
            ASSERT_GE(answer.size(), 2u) << serial;
            EXPECT_EQ(answer[0], "0");
            EXPECT_EQ(answer[1], "000 000 000");
            // An X answers with just those two lines and must have printed its report on that ESD.
            if (std::string(c.verb) == "X") {
                EXPECT_EQ(answer.size(), 2u);
                EXPECT_TRUE(printedXReport(*esds_[i])) << serial;
                EXPECT_FALSE(running_->station().state().IsEsdBusy(serial)) << "the busy flag is cleared at the end";
                continue;
            }
            const auto after = esds_[i]->snapshot();
            ASSERT_EQ(answer.size(), 10u);
            EXPECT_EQ(answer[2], padded(after.dailySignatures, 4));
            EXPECT_EQ(answer[3], padded(after.closedDays, 4));
            // Either clock reading is accepted, because the minute can change between the snapshot
            // and the moment the station asks the ESD.
            EXPECT_TRUE(answer[4] == signatureTime(before[i].clock) || answer[4] == signatureTime(after.clock))
                << answer[4];
            EXPECT_EQ(answer[5], serial);
            EXPECT_EQ(answer[6], "01.00");
            EXPECT_EQ(answer[7], seal::TEsdInformation::kModel);
            EXPECT_EQ(answer[8], padded(after.totalSignatures, 8));
            EXPECT_EQ(answer[9], "000") << "a fresh ESD has changed no header";
            EXPECT_FALSE(printedXReport(*esds_[i])) << "a test prints nothing";
        }
    }
}

// Each "?" answers under its own identifier, also when the next one arrives
// before the first has been answered.
TEST_F(TestXZTest, TwoTestsInARowKeepTheirOwnIdentifiers) {
    // Both commands are dropped back to back, so the second can arrive while the first is still
    // being answered.
    configure(2);
    start();
    drop("Command21.txt", "?");
    drop("Command22.txt", "?");
    for (const char* stem : {"AnswerTest21_", "AnswerTest22_"}) {
        for (const auto& serial : serials_) {
            const auto answer = awaitAnswer(stem + serial + ".txt");
            ASSERT_EQ(answer.size(), 10u) << stem << serial;
            EXPECT_EQ(answer[5], serial);
        }
    }
}

// A paper-out simulator refuses the X. The answer carries status "1" with "000 002 000", nothing
// is printed, and the busy flag is still cleared. After drain(), the view's extra status must hold
// the serial followed by " 0000200".
TEST_F(TestXZTest, AnXThePrinterRefusesAnswersOneWithTheStatusAndRaisesTheAlert) {
    configure(1);
    esds_[0]->setPaperOut(true);
    start();
    drop("Command6.txt", "X");
    EXPECT_EQ(awaitAnswer("AnswerX_" + serials_[0] + ".txt"), (std::vector<std::string>{"1", "000 002 000"}));
    EXPECT_FALSE(printedXReport(*esds_[0]));
    EXPECT_FALSE(running_->station().state().IsEsdBusy(serials_[0])) << "cleared after a failure too";
    running_->station().drain();
    const auto alerts = view_.extraStatus();
    EXPECT_NE(std::find(alerts.begin(), alerts.end(), serials_[0] + " 0000200"), alerts.end());
}

// With a single ESD that has been stopped, the answer is "2" with "000 000 008". An exception is
// recorded with Sta2 left at 0, and the busy flag is not left set.
TEST_F(TestXZTest, AnUnreachableSingleEsdAnswersTwo) {
    configure(1);
    esds_[0]->stop();
    start();
    drop("Command3.txt", "X");
    EXPECT_EQ(awaitAnswer("AnswerX_" + serials_[0] + ".txt"), (std::vector<std::string>{"2", "000 000 008"}));
    const auto exception = running_->station().state().GetEsdException(serials_[0]);
    ASSERT_TRUE(exception.has_value());
    EXPECT_EQ(exception->Sta2, 0) << "alone, an unreachable ESD is not marked blocked";
    EXPECT_FALSE(running_->station().state().IsEsdBusy(serials_[0]));
}

// With more than one ESD the fleet code takes line 1: the unreachable ESD is
// marked blocked, so "4" while another ESD is well, "5" when none is.
TEST_F(TestXZTest, UnreachableAmongSeveralEsdsIsBlockedAndTheOthersStillAnswer) {
    configure(2);
    esds_[1]->stop();
    start();
    // The reachable ESD's earlier status, and its answer held until the
    // unreachable one has answered, so that both see the same fleet.
    running_->station().state().SetEsdException(serials_[0], 0, 0, 0);
    // Because an unread file already sits at this answer's name, the reachable ESD's answer is
    // held back. That forces the unreachable ESD to be answered first and marked blocked.
    const std::string heldAnswer = answerPath("AnswerTest9_" + serials_[0] + ".txt");
    ASSERT_TRUE(seal::writeFileReplacing(heldAnswer, "unread\r\n"));
    drop("Command9.txt", "?");

    // The unreachable ESD answers "4", because another ESD is still well, and its exception now
    // has Sta2 set to 8.
    EXPECT_EQ(awaitAnswer("AnswerTest9_" + serials_[1] + ".txt"), (std::vector<std::string>{"4", "000 000 008"}));
    const auto exception = running_->station().state().GetEsdException(serials_[1]);
    ASSERT_TRUE(exception.has_value());
    EXPECT_EQ(exception->Sta2, 8);

    // Removing the unread file lets the held answer be written. Its first line shows the same "4"
    // the fleet had when the unreachable ESD answered.
    fs::remove(heldAnswer);
    const auto answer = awaitAnswer("AnswerTest9_" + serials_[0] + ".txt");
    ASSERT_EQ(answer.size(), 10u);
    EXPECT_EQ(answer[0], "4");
    EXPECT_EQ(answer[1], "000 000 000");
    EXPECT_EQ(answer[5], serials_[0]);
}

// With every ESD stopped, each one answers "5" with "000 000 008".
TEST_F(TestXZTest, EveryEsdUnreachableAnswersFive) {
    configure(2);
    esds_[0]->stop();
    esds_[1]->stop();
    start();
    drop("Command4.txt", "?");
    for (const auto& serial : serials_) {
        EXPECT_EQ(awaitAnswer("AnswerTest4_" + serial + ".txt"), (std::vector<std::string>{"5", "000 000 008"}))
            << serial;
    }
}

// hold() puts serials_[0] on hold before the X is dropped and release() frees it. The third
// argument is that ESD's full answer path.
struct HoldCase {
    const char* name;
    std::function<void(EsdState&, const std::string& serial, const std::string& answer)> hold;
    std::function<void(EsdState&, const std::string& serial, const std::string& answer)> release;
};

// An X on an ESD that another command has busy, or whose previous answer is
// still unread, waits without printing; the other ESD goes on.
TEST_F(TestXZTest, AnXWaitsForItsEsdAndItsAnswerName) {
    configure(2);
    start();
    const HoldCase cases[] = {
        {"busy flag",
         [](EsdState& state, const std::string& serial, const std::string&) { state.SetEsdBusy(serial, true); },
         [](EsdState& state, const std::string& serial, const std::string&) { state.SetEsdBusy(serial, false); }},
        {"unread answer",
         [](EsdState&, const std::string&, const std::string& answer) {
             ASSERT_TRUE(seal::writeFileReplacing(answer, "unread\r\n"));
         },
         [](EsdState&, const std::string&, const std::string& answer) { fs::remove(answer); }},
    };
    // Each case uses a distinct command number so that its file cannot collide with the previous
    // case's file.
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& held = serials_[0];
        const std::string heldName = "AnswerX_" + held + ".txt";
        const std::size_t printsBefore = esds_[0]->printouts().size();
        c.hold(running_->station().state(), held, answerPath(heldName));
        drop("Command" + std::to_string(++run) + ".txt", "X");

        // The other ESD answering "0" shows that one held ESD does not stall the rest.
        EXPECT_EQ(awaitAnswer("AnswerX_" + serials_[1] + ".txt")[0], "0");
        // This fixed pause gives a wrongly released X time to print, so that the absence check
        // below means something.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(esds_[0]->printouts().size(), printsBefore) << "nothing printed while held";

        c.release(running_->station().state(), held, answerPath(heldName));
        // Once released, the held ESD prints exactly one report and answers "0".
        EXPECT_EQ(awaitAnswer(heldName), (std::vector<std::string>{"0", "000 000 000"}));
        EXPECT_EQ(esds_[0]->printouts().size(), printsBefore + 1);
        EXPECT_FALSE(running_->station().state().IsEsdBusy(held));
        // Both answers are removed, because a leftover "AnswerX_" file would itself hold the next
        // case's X.
        fs::remove(answerPath(heldName));
        fs::remove(answerPath("AnswerX_" + serials_[1] + ".txt"));
    }
}

}  // namespace
