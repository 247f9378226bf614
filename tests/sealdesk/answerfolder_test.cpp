#include "sealdesk/road/answerfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "sealdesk/device/esdstate.h"
#include "sealdesk/road/answerwriter.h"
#include "tests/support/manualclock.h"
#include "tests/support/tempdir.h"

namespace {

using seal::station::NoteAnswerFolder;
using seal::test::TempDir;

// An Answer folder that fails is named with its reason once per change of
// its state, not once per answer tried, and its recovery once.
TEST(AnswerFolder, AFailingFolderIsNamedOncePerChangeOfItsState) {
    TempDir dir;
    const std::string folder = dir.folder() + "Answer/";
    const std::string answer = folder + "Answer1.txt";
    struct Step {
        const char* state;
        bool written;
        const char* told;  // nullptr: nothing logged
    };
    const Step steps[] = {
        {"missing", false, "is missing"},
        {"missing", false, nullptr},
        {"plain file", false, "is not a folder"},
        {"plain file", false, nullptr},
        {"folder", true, "takes answers again"},
        {"folder", true, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state);
        std::filesystem::remove_all(folder.substr(0, folder.size() - 1));
        if (std::string(step.state) == "plain file") {
            dir.write("Answer", "not a folder");
        } else if (std::string(step.state) == "folder") {
            std::filesystem::create_directories(folder);
        }
        const auto line = NoteAnswerFolder(answer, step.written);
        // What the running station says on `status`: the folder while it fails.
        const auto failing = seal::station::FailingAnswerFolders();
        const bool listed = std::any_of(failing.begin(), failing.end(), [&](const std::string& notice) {
            return notice.find("Answer folder " + folder + ":") != std::string::npos;
        });
        EXPECT_EQ(listed, !step.written);
        if (step.told == nullptr) {
            EXPECT_FALSE(line) << *line;
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_NE(line->find("Answer folder " + folder), std::string::npos) << *line;
        EXPECT_NE(line->find(step.told), std::string::npos) << *line;
    }
}

// The writer tells the folder's state itself: once a staged answer failed in
// a missing folder, the same failure has been told already.
TEST(AnswerFolder, AnAnswerThatCannotBeStagedTellsItsFolder) {
    TempDir dir;
    const std::string answer = dir.folder() + "missing/Answer1.txt";
    seal::test::ManualClock clock;
    const seal::station::EsdState esds(clock);
    EXPECT_FALSE(seal::station::StageAnswer({"0"}, answer, esds, clock));
    EXPECT_FALSE(NoteAnswerFolder(answer, false)) << "told by the writer already";
}

}  // namespace
