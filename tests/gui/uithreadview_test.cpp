/*
 * Tests UiThreadView, which passes StationView calls on to an attached view so that the attached
 * view is called only on the Qt application thread. A question from a worker thread blocks that
 * worker until the user-interface thread's event loop runs it. Notices from a worker are queued
 * and delivered in order, and calls made on the user-interface thread go straight through. After
 * close(), a waiting question and any later one get a negative answer without reaching the
 * attached view. ThreadNotingView records the thread each call arrives on.
 */
#include "sealdesk/gui/uithreadview.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/gui/guistation.h"
#include "tests/sealdesk/stationtestkit.h"

namespace {

using seal::gui::UiThreadView;
using seal::station::Question;

// The windows' side: notes on which thread each call arrives.
class ThreadNotingView final : public seal::station::StationView {
public:
    bool askYesNo(Question, std::string_view, std::string_view) override {
        askedOn = QThread::currentThread();
        // Always answers yes, so a true result proves that the attached view answered, since
        // closing gives false.
        return true;
    }
    // A fixed, recognisable value lets the test see that the answer travelled back to the worker.
    std::optional<int> askLastZSend(std::string_view) override { return 17; }
    void showInfo(std::string_view, bool) override {}
    void showBalloon(std::string_view) override {}
    void showExtraStatus(std::string_view, std::string_view, bool) override {}
    void showLogLine(std::string_view line) override {
        lineOn = QThread::currentThread();
        lines.emplace_back(line);
    }
    void showConnectionStatus(std::string_view) override {}
    void bringToFront() override {}
    void hideToTray() override {}
    void showProgress(std::string_view, int, int) override {}

    // These two are atomic because they are written during a call and read by the test. lines is
    // filled and read only on the user-interface thread.
    std::atomic<QThread*> askedOn{nullptr};
    std::atomic<QThread*> lineOn{nullptr};
    std::vector<std::string> lines;
};

class UiThreadViewTest : public ::testing::Test {
protected:
    void SetUp() override { view_.attach(&windows_); }

    ThreadNotingView windows_;
    // view_ is declared after windows_, so it is destroyed first and never outlives the view it
    // points at.
    UiThreadView view_;
};

TEST_F(UiThreadViewTest, AWorkersQuestionIsAnsweredOnTheUserInterfaceThreadWhileTheWorkerWaits) {
    std::atomic<bool> returned{false};
    bool answer = false;
    std::optional<int> lastZ;
    std::thread worker([&] {
        answer = view_.askYesNo(Question::Other, "go on?", "Confirm");
        lastZ = view_.askLastZSend("ES000000001");
        returned = true;
    });
    // Without the user-interface thread's event loop nobody answers: the worker waits.
    QThread::msleep(100);
    EXPECT_FALSE(returned);
    EXPECT_EQ(windows_.askedOn.load(), nullptr);

    // While the test waits here, the queued question runs on this thread, which releases the
    // worker.
    EXPECT_TRUE(seal::test::WaitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(lastZ, 17);
    EXPECT_EQ(windows_.askedOn.load(), QApplication::instance()->thread());
}

TEST_F(UiThreadViewTest, OnTheUserInterfaceThreadACallGoesStraightThrough) {
    // On the user-interface thread the call must not queue and wait, since nothing else would run
    // the queue; it returns the answer directly.
    EXPECT_TRUE(view_.askYesNo(Question::Other, "go on?", "Confirm"));
    view_.showLogLine("at once");
    ASSERT_EQ(windows_.lines.size(), 1u);
    EXPECT_EQ(windows_.lineOn.load(), QApplication::instance()->thread());
}

TEST_F(UiThreadViewTest, AWorkersNoticeIsQueuedToTheUserInterfaceThreadInOrder) {
    std::thread worker([&] {
        view_.showLogLine("first");
        view_.showLogLine("second");
    });
    // Joining first means both notices have been posted before the check below, yet neither has
    // been delivered.
    worker.join();
    EXPECT_TRUE(windows_.lines.empty()) << "a worker never touches a window itself";
    EXPECT_TRUE(seal::test::WaitFor([&] { return windows_.lines.size() == 2; }));
    EXPECT_EQ(windows_.lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(windows_.lineOn.load(), QApplication::instance()->thread());
}

TEST_F(UiThreadViewTest, ClosingReleasesAWaitingWorkerWithNoAndLaterQuestionsGetNoAtOnce) {
    std::atomic<bool> returned{false};
    bool answer = true;
    std::thread worker([&] {
        answer = view_.askYesNo(Question::Other, "go on?", "Confirm");
        returned = true;
    });
    // Gives the worker time to block on its question before close().
    QThread::msleep(50);
    // The user-interface thread is busy ending the program and never runs the question.
    view_.close();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(answer);

    // Starts at 1, so nullopt proves the late call returned the closed answer.
    std::optional<int> lastZ = 1;
    std::thread late([&] { lastZ = view_.askLastZSend("ES000000001"); });
    late.join();
    EXPECT_EQ(lastZ, std::nullopt);
    // Runs anything still queued; the question settled by close() must not reach the attached
    // view.
    QApplication::processEvents();
    EXPECT_EQ(windows_.askedOn.load(), nullptr) << "a question already settled is not put on the screen";
}

}  // namespace
