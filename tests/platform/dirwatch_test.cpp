/*
 * Tests DirWatch, which watches one folder; wait() blocks up to a given time, or without limit on
 * nullopt, and reports a file's arrival, a timeout or an interrupt. A file counts as arrived when
 * it is closed after writing or moved in, and one wake takes all pending events. A folder that is
 * missing, or removed and made again, is taken up at a later wait().
 */
#include "platform/dirwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/tempdir.h"

namespace seal {
namespace {

using namespace std::chrono_literals;

// Long enough never to be the reason a test passes; an arrival ends it at once.
constexpr auto kBound = 10s;

TEST(DirWatchTest, FilesArrivingByWriteOrByMoveWake) {
    struct Case {
        const char* how;
        // A plain function pointer works because the lambdas below capture nothing.
        void (*arrive)(const test::TempDir& dir);
    };
    const Case cases[] = {
        {"written and closed", [](const test::TempDir& dir) { dir.write("in/Command1.txt", "I\r\n"); }},
        {"moved in",
         [](const test::TempDir& dir) {
             // The file is written outside the watched folder first, so the only event inside it
             // is the rename.
             const auto outside = dir.write("outside/Command2.txt", "?\r\n");
             std::filesystem::rename(outside, dir.path() / "in" / "Command2.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each case gets its own folder and watch, so events from one case cannot wake the next.
        test::TempDir dir;
        std::filesystem::create_directories(dir.path() / "in");
        DirWatch watch(dir.path() / "in");
        ASSERT_TRUE(watch.watching());
        // A zero timeout polls once without blocking.
        EXPECT_EQ(watch.wait(0ms), DirWatch::Wake::TimedOut) << "nothing arrived yet";
        c.arrive(dir);
        EXPECT_EQ(watch.wait(kBound), DirWatch::Wake::FileArrived);
        EXPECT_EQ(watch.wait(0ms), DirWatch::Wake::TimedOut) << "one wake drains the events";
    }
}

TEST(DirWatchTest, AFileStillOpenForWritingDoesNotWakeUntilClosed) {
    test::TempDir dir;
    DirWatch watch(dir.path());
    std::ofstream out(dir.path() / "Invoice1.txt", std::ios::binary);
    // The flush puts bytes in the file while it stays open, so only the close can be what wakes
    // the watch.
    out << "half an invoice" << std::flush;
    EXPECT_EQ(watch.wait(0ms), DirWatch::Wake::TimedOut);
    out.close();
    EXPECT_EQ(watch.wait(kBound), DirWatch::Wake::FileArrived);
}

TEST(DirWatchTest, InterruptEndsAWaitWithoutEnd) {
    test::TempDir dir;
    DirWatch watch(dir.path());
    // Nothing orders interrupt() against the start of wait(), so this expects Interrupted
    // whichever comes first; the jthread joins at the end of the scope.
    std::jthread interrupter([&watch] { watch.interrupt(); });
    EXPECT_EQ(watch.wait(std::nullopt), DirWatch::Wake::Interrupted);
}

TEST(DirWatchTest, AFolderMadeAfterTheStartIsWatchedFromTheNextWait) {
    test::TempDir dir;
    DirWatch watch(dir.path() / "later");
    // The folder does not exist yet, so nothing is watched and a wait simply times out.
    EXPECT_FALSE(watch.watching());
    EXPECT_EQ(watch.wait(0ms), DirWatch::Wake::TimedOut);

    std::filesystem::create_directories(dir.path() / "later");
    // This wait finds the new folder and starts watching it, as the next check shows.
    EXPECT_EQ(watch.wait(0ms), DirWatch::Wake::TimedOut);
    EXPECT_TRUE(watch.watching());
    dir.write("later/Command1.txt", "X\r\n");
    EXPECT_EQ(watch.wait(kBound), DirWatch::Wake::FileArrived);

    // Gone and made again: watched again.
    std::filesystem::remove_all(dir.path() / "later");
    // The result is ignored; this wait only takes up the removal event.
    watch.wait(kBound);  // reports the folder's removal
    std::filesystem::create_directories(dir.path() / "later");
    // A zero wait is enough to take up the folder made again.
    watch.wait(0ms);
    dir.write("later/Command2.txt", "X\r\n");
    EXPECT_EQ(watch.wait(kBound), DirWatch::Wake::FileArrived);
}

}  // namespace
}  // namespace seal
