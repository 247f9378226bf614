/*
 * Checks the process-wide UI hooks. The default hooks answer yes, and HeadlessUiHooks answers
 * according to its constructor flag; both log each question or notice as a log line to the message
 * target. Hooks installed with SetUiHooks replace the default until they are reset with null. The
 * fixture routes messages into a recording sink before each test and clears both the target and
 * the hooks afterwards, so no test sees another test's state.
 */
#include "common/uihooks.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/pubfunc.h"

namespace seal {
namespace {

class RecordingSink final : public MessageSink {
public:
    // Only log-line messages are kept, so the assertions count just the logged texts; the lock
    // makes concurrent posts append one at a time.
    void post(MessageId msg, std::string_view text) override {
        std::lock_guard lock(mutex);
        if (msg == kMsgLogLine) {
            lines.emplace_back(text);
        }
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Counts inform calls and always answers no, so a test can tell it apart from the default hooks,
// which answer yes.
class CountingHooks final : public UiHooks {
public:
    void inform(std::string_view, std::string_view, std::chrono::milliseconds) override { ++informed; }
    bool askYesNo(std::string_view, std::string_view) override { return false; }
    int informed = 0;
};

class UiHooksTest : public ::testing::Test {
protected:
    void SetUp() override { SetMessageTarget(sink); }
    // Resetting both globals keeps this test's sink and any installed hooks out of later tests.
    void TearDown() override {
        SetMessageTarget(nullptr);
        SetUiHooks(nullptr);
    }
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(UiHooksTest, DefaultAnswersYesAndLogsQuestionWithAnswer) {
    // No hooks are installed here, so GetUiHooks hands back the default, which answers yes and
    // logs.
    EXPECT_TRUE(GetUiHooks()->askYesNo("No sign data,Do you want to print?", "Information"));
    ASSERT_EQ(sink->lines.size(), 1u);
    // The logged line has the form "caption: text -> answer".
    EXPECT_NE(sink->lines[0].find("Information: No sign data,Do you want to print? -> Yes"), std::string::npos);
}

TEST_F(UiHooksTest, HeadlessPolicyNoAndInformLogTheirTexts) {
    HeadlessUiHooks hooks(false);
    EXPECT_FALSE(hooks.askYesNo("Print?", "Question"));
    hooks.inform("PAPER OUT", "Information", kEsdMessageAutoClose);
    ASSERT_EQ(sink->lines.size(), 2u);
    EXPECT_NE(sink->lines[0].find("Question: Print? -> No"), std::string::npos);
    EXPECT_NE(sink->lines[1].find("Information: PAPER OUT"), std::string::npos);
}

TEST_F(UiHooksTest, InstalledHooksAreUsedUntilReset) {
    auto hooks = std::make_shared<CountingHooks>();
    SetUiHooks(hooks);
    EXPECT_EQ(GetUiHooks(), hooks);
    GetUiHooks()->inform("x", "y", kEsdMessageAutoClose);
    EXPECT_EQ(hooks->informed, 1);
    EXPECT_FALSE(GetUiHooks()->askYesNo("q", "c"));
    SetUiHooks(nullptr);
    // After the reset with null, GetUiHooks returns a different object, and the next line shows it
    // answers yes again.
    EXPECT_NE(GetUiHooks(), hooks);
    EXPECT_TRUE(GetUiHooks()->askYesNo("q", "c"));
}

}  // namespace
}  // namespace seal
