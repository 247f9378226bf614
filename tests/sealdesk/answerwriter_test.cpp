#include "sealdesk/road/answerwriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "tests/support/logrecorder.h"
#include "tests/support/tempdir.h"

namespace {

using seal::station::EsdState;
using seal::station::WriteAnswer;
using seal::test::TempDir;
using Lines = std::vector<std::string>;

// Time that passes only through the writer's own waits; each wait runs the
// test's step, which plays the business program.
class SteppedClock final : public seal::Clock {
public:
    // now() is built only from the summed sleeps, so steady time moves just by the writer's own
    // waits. wallNow stays the real clock.
    explicit SteppedClock(std::function<void(int step)> onWait) : onWait_(std::move(onWait)) {}
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::time_point(slept); }
    std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }
    // The sleep is added before the callback, which receives a 1-based wait count; step 3 is
    // therefore the third wait.
    void sleepFor(std::chrono::milliseconds duration) override {
        slept += duration;
        onWait_(++waits);
    }

    int waits = 0;
    std::chrono::milliseconds slept{0};

private:
    std::function<void(int)> onWait_;
};

// The two status bytes that SetEsdException takes for an ESD; the tests use 0x08 in sta1 as
// blocked and 0x02 in sta2 as out of paper.
struct Status {
    std::uint8_t sta1;
    std::uint8_t sta2;
};
constexpr Status kWell{0, 0};
constexpr Status kBlocked{0x08, 0};
constexpr Status kPaperOut{0, 0x02};

// The station's ESD state with the given ESDs configured.
void configureEsds(EsdState& state, int esdCount) {
    // Names the ESDs ESD1..ESDn, the names SetEsdException is called with, and Reset replaces any
    // earlier list.
    seal::station::EsdList esds(static_cast<std::size_t>(esdCount));
    for (int i = 0; i < esdCount; ++i) {
        esds[static_cast<std::size_t>(i)].EsdNo = "ESD" + std::to_string(i + 1);
    }
    state.Reset(esds);
}

TEST(AnswerWriter, LinesEndInCrLfAndFleetCodesFollowTheStateOfAllEsds) {
    struct Case {
        const char* what;
        int esdCount;
        std::vector<Status> exceptions;  // one per ESD from ESD1 on; fewer: the rest have no entry
        const char* line1;
        const char* written1;
    };
    const Case cases[] = {
        {"two ESDs, one out of paper", 2, {kPaperOut, kWell}, "0", "3"},
        {"two ESDs, one blocked", 2, {kBlocked, kWell}, "0", "4"},
        {"one blocked, one out of paper: every ESD in trouble", 2, {kBlocked, kPaperOut}, "0", "5"},
        {"both blocked", 2, {kBlocked, kBlocked}, "0", "5"},
        {"both out of paper", 2, {kPaperOut, kPaperOut}, "0", "6"},
        {"both well: the token stays", 2, {kWell, kWell}, "0 0123", "0 0123"},
        {"the second token follows the code", 2, {kPaperOut, kWell}, "1 0123", "3 0123"},
        {"only the second token follows the code", 2, {kPaperOut, kWell}, "1 0123 9", "3 0123"},
        {"no ESD has an exception entry yet", 2, {}, "2", "2"},
        {"one ESD out of paper: line 1 unchanged", 1, {kPaperOut}, "1 0123 9", "1 0123 9"},
        {"one ESD blocked: line 1 unchanged", 1, {kBlocked}, "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EsdState state;
        configureEsds(state, c.esdCount);
        for (std::size_t i = 0; i < c.exceptions.size(); ++i) {
            state.SetEsdException("ESD" + std::to_string(i + 1), c.exceptions[i].sta1, c.exceptions[i].sta2, 0);
        }
        TempDir dir;
        const std::string path = dir.folder() + "Answer1.txt";
        SteppedClock clock([](int) {});
        ASSERT_TRUE(WriteAnswer({c.line1, "000 002 000", "signature"}, path, state, clock));
        EXPECT_EQ(TempDir::read(path), std::string(c.written1) + "\r\n000 002 000\r\nsignature\r\n");
        // No earlier answer exists, so the writer never waits.
        EXPECT_EQ(clock.waits, 0);
    }
}

TEST(AnswerWriter, AnUnreadAnswerHoldsTheWriterUntilItIsRemoved) {
    auto log = std::make_shared<seal::test::LogRecorder>();
    // Each wait is logged, and the recorder collects those lines. The target is reset afterwards,
    // so later tests do not log into this recorder.
    seal::SetMessageTarget(log);
    TempDir dir;
    const auto path = dir.write("Answer1.txt", "previous\r\n");
    SteppedClock clock([&path](int step) {
        EXPECT_EQ(TempDir::read(path), "previous\r\n") << "never replaced while unread";
        if (step == 3) {
            std::filesystem::remove(path);  // the business program has read it
        }
    });
    EsdState state;
    configureEsds(state, 1);

    EXPECT_TRUE(WriteAnswer({"0", "000 000 000"}, path.string(), state, clock));
    seal::SetMessageTarget(nullptr);

    EXPECT_EQ(TempDir::read(path), "0\r\n000 000 000\r\n");
    // The file disappears during the third wait, so three waits of 500 ms pass and three lines are
    // logged before the write.
    EXPECT_EQ(clock.slept, std::chrono::milliseconds(1500)) << "three waits of 500 ms";
    const auto lines = log->lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.ends_with("]: Waiting... File alread exist: " + path.string())) << line;
    }
}

TEST(AnswerWriter, AStopEndsTheWaitAndLeavesTheUnreadAnswer) {
    TempDir dir;
    const auto path = dir.write("Answer1.txt", "previous\r\n");
    std::stop_source stop;
    SteppedClock clock([&stop](int step) {
        if (step == 2) {
            stop.request_stop();
        }
    });
    EsdState state;
    configureEsds(state, 2);

    EXPECT_FALSE(WriteAnswer({"0"}, path.string(), state, clock, stop.get_token()));
    // The stop comes during the second wait; the writer gives up with false and leaves the unread
    // answer untouched.
    EXPECT_EQ(clock.waits, 2);
    EXPECT_EQ(TempDir::read(path), "previous\r\n");
}

// Staged, the answer is invisible under its own name; published, it is moved
// into place whole, after an unread answer of that name has gone, and the
// staged file is gone with it. Publishing twice (a second start) gives nothing.
TEST(AnswerWriter, AStagedAnswerIsPublishedOnceAndNeverOverAnUnreadOne) {
    TempDir dir;
    const auto path = dir.path() / "Answer1.txt";
    const std::string staged = seal::station::StagedAnswerPath(path.string());
    // The staged name is the answer's name with a leading dot and ".staged" added, in the same
    // folder.
    EXPECT_EQ(staged, (dir.path() / ".Answer1.txt.staged").string());
    SteppedClock idle([](int) {});
    EsdState state;
    configureEsds(state, 1);
    ASSERT_TRUE(seal::station::StageAnswer({"1", "000 000 007"}, path.string(), state, idle));
    EXPECT_FALSE(std::filesystem::exists(path));

    seal::writeFileReplacing(path, "previous\r\n");
    SteppedClock clock([&path](int step) {
        EXPECT_EQ(TempDir::read(path), "previous\r\n") << "never replaced while unread";
        if (step == 2) {
            std::filesystem::remove(path);
        }
    });
    // The earlier answer is removed at the second wait; only then is the staged file moved in, and
    // the staged file is gone afterwards.
    EXPECT_TRUE(seal::station::PublishAnswer(path.string(), clock));
    EXPECT_EQ(TempDir::read(path), "1\r\n000 000 007\r\n");
    EXPECT_FALSE(std::filesystem::exists(staged));

    std::filesystem::remove(path);
    EXPECT_FALSE(seal::station::PublishAnswer(path.string(), idle)) << "nothing staged";
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AnswerWriter, AnAnswerThatCannotBeWrittenFails) {
    TempDir dir;
    SteppedClock clock([](int) {});
    EsdState state;
    configureEsds(state, 1);
    EXPECT_FALSE(WriteAnswer({"0"}, dir.folder() + "missing/Answer1.txt", state, clock));
    // The folder is missing, so writing fails at once, without any wait.
    EXPECT_EQ(clock.waits, 0);
}

}  // namespace
