// sealdesk-gui as a shop runs it (offscreen here): one station per home, a
// second start asks the first to show itself, and the system ending it
// (SIGTERM) ends it in order, as Exit does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/instance.h"
#include "tests/sealdesk/stationtestkit.h"
#include "tests/support/childprogram.h"
#include "tests/support/tempdir.h"

namespace {

using seal::test::ChildProgram;

bool has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Standard output and errors of the program, offscreen.
std::vector<std::string> offscreen(const std::vector<std::string>& args) {
    std::vector<std::string> shellArgs{"-c", "QT_QPA_PLATFORM=offscreen exec \"$0\" \"$@\" 2>&1",
                                       SEALDESK_GUI_PROGRAM};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return shellArgs;
}

TEST(GuiProgramTest, ASecondStartShowsTheFirstAndSigtermEndsItInOrder) {
    seal::test::TempDir temp;
    const std::string home = temp.folder() + "home/";
    seal::test::PrepareHome(home, {});
    ChildProgram station("/bin/sh", offscreen({"--home", home}));
    // Running once its home is claimed: a request then reaches it.
    bool running = false;
    for (int i = 0; i < 200 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running = seal::sendInstanceRequest(home, "show") == seal::kStationReply;
    }
    ASSERT_TRUE(running);

    ChildProgram second("/bin/sh", offscreen({"--home", home}));
    EXPECT_NE(second.nextLine().find("it was asked to show itself"), std::string::npos);
    EXPECT_EQ(second.stop(0), 0);

    EXPECT_EQ(station.stop(SIGTERM), 0);
    const auto log = seal::test::SavedLogLines(home);
    EXPECT_TRUE(has(log, "Receive Windows Shutdown Message.")) << ::testing::PrintToString(log);
    EXPECT_TRUE(has(log, "Application end."));
}

}  // namespace
