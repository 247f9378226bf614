/*
 * Drives the main window of a GuiStation through its commands, tray menu, modal windows and events
 * posted to the station. Each test checks what the windows show and what the station records.
 * Modal windows are answered through AnswerModal with answerNo or closeModal. Events posted to the
 * station show only after settle(), which drains the engine and then processes Qt events.
 */
#include "sealdesk/gui/mainwindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QMenuBar>
#include <QStatusBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/pubfunc.h"
#include "sealdesk/core/stationmessages.h"
#include "sealdesk/gui/aboutdialog.h"
#include "sealdesk/gui/exitcodedialog.h"
#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"
#include "tests/sealdesk/stationtestkit.h"

namespace {

using seal::test::AnswerModal;
using seal::test::GuiStation;

// The ASSERT fails the test when the modal is not a message box; otherwise No is clicked, which is
// the answer that keeps the program running at the exit question.
void answerNo(QWidget& modal) {
    auto* box = qobject_cast<QMessageBox*>(&modal);
    ASSERT_NE(box, nullptr);
    box->button(QMessageBox::No)->click();
}

// Only dialogs are rejected; any other widget is left as it is.
void closeModal(QWidget& modal) {
    if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
        dialog->reject();
    }
}

bool hasLine(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(MainWindowStartTest, StartsWithoutAQtWarningAndEndsHiddenWithTheOperationsPageOpen) {
    // Warnings recorded by earlier tests in the same run are dropped first, so the final check
    // counts only what this start produced.
    seal::test::ForgetQtWarnings();
    GuiStation gui;
    EXPECT_TRUE(seal::test::WaitFor([&] { return gui.window().isHidden() || gui.window().isMinimized(); }))
        << "the first show ends in the tray (minimised where there is no tray)";
    EXPECT_EQ(gui.window().windowTitle(), "Oxmar KX8 Greece V1.008");
    ASSERT_NE(gui.window().operationPage(), nullptr);
    EXPECT_EQ(gui.window().pages().currentWidget()->objectName(), "tsOperations");
    EXPECT_EQ(gui.window().pages().tabText(0), "Operation");
    EXPECT_EQ(gui.window().pages().tabText(1), "Log");
    EXPECT_TRUE(seal::test::QtWarnings().isEmpty()) << qPrintable(seal::test::QtWarnings().join("\n"));
}

class MainWindowTest : public ::testing::Test {
protected:
    // The first show ends hidden or minimised, so each test restores the window before it triggers
    // commands or checks visibility.
    void SetUp() override { gui_.window().restore(); }
    GuiStation gui_;
};

TEST_F(MainWindowTest, EachCommandOpensItsPageOrWindow) {
    struct Case {
        const char* command;
        const char* opens;  // the modal window's class, or empty for a page
        const char* page;   // the tab sheet then current, or empty
    };
    // An empty opens means the command switches pages; an empty page means the current tab is not
    // checked for that command.
    const Case cases[] = {
        {"actOperations", "", "tsOperations"},
        {"actSignRules", "", "tsTrainingSetup"},
        {"actTest", "seal::gui::ExitCodeDialog", ""},
        {"actAbout", "seal::gui::AboutDialog", ""},
        {"actExit", "QMessageBox", ""},
    };
    for (const Case& c : cases) {
        // The Log tab is made current before each command, so a page command has to switch away
        // from it and cannot pass by finding its page already open.
        gui_.window().openLog();
        // Message boxes get No, so actExit asks but does not end the program; other modals are
        // rejected, which also leaves test mode off.
        QString opened = AnswerModal([&] { gui_.window().command(c.command).trigger(); },
                                     [](QWidget& modal) {
                                         if (qobject_cast<QMessageBox*>(&modal) != nullptr) {
                                             answerNo(modal);
                                         } else {
                                             closeModal(modal);
                                         }
                                     });
        EXPECT_EQ(opened.toStdString(), c.opens) << c.command;
        // The first character is compared with the terminator to test for an empty page name.
        if (*c.page != '\0') {
            EXPECT_EQ(gui_.window().pages().currentWidget()->objectName().toStdString(), c.page) << c.command;
        }
    }
    EXPECT_FALSE(gui_.station().testMode()) << "the code dialog was cancelled";
}

TEST_F(MainWindowTest, ExitAsksAndEndsOnlyOnYes) {
    bool ended = false;
    QObject::connect(&gui_.window(), &seal::gui::MainWindow::exitConfirmed, [&] { ended = true; });
    // The same question is reached two ways: through the Exit command, answered No, and through
    // the tray menu's second action, answered Yes, which alone emits exitConfirmed.
    const QString question = AnswerModal([&] { gui_.window().command("actExit").trigger(); }, answerNo);
    EXPECT_EQ(question, "QMessageBox");
    EXPECT_FALSE(ended);
    AnswerModal([&] { gui_.window().tray().menu().actions().at(1)->trigger(); },
                [](QWidget& modal) {
                    auto* box = qobject_cast<QMessageBox*>(&modal);
                    EXPECT_EQ(box->text(), "Are you sure to exit application?");
                    box->button(QMessageBox::Yes)->click();
                });
    EXPECT_TRUE(ended);
}

TEST_F(MainWindowTest, ClosingTheWindowHidesItAndRestoreBringsItBack) {
    // Closing does not end the program; the window is hidden, or minimised where there is no tray.
    gui_.window().close();
    QApplication::processEvents();
    EXPECT_TRUE(gui_.window().isHidden() || gui_.window().isMinimized());
    gui_.window().tray().menu().actions().at(0)->trigger();  // Restore
    QApplication::processEvents();
    EXPECT_TRUE(gui_.window().isVisible());
    EXPECT_FALSE(gui_.window().isMinimized());
}

TEST_F(MainWindowTest, TestModeNeedsTheRightCodeAndOnlyAChangeIsRecorded) {
    struct Case {
        const char* code;
        bool accept;
        bool on;
    };
    // The cases share one station and run in order. The three refused attempts leave test mode
    // off, and only the last turns it on, so the step after the loop starts from on.
    const Case cases[] = {
        {"12345678", true, false},   // wrong code
        {"50213054", false, false},  // right code, but Cancel
        {"5021305", true, false},    // nearly
        {"50213054", true, true},
    };
    for (const Case& c : cases) {
        AnswerModal([&] { gui_.window().command("actTest").trigger(); },
                    [&](QWidget& modal) {
                        auto* dialog = qobject_cast<seal::gui::ExitCodeDialog*>(&modal);
                        ASSERT_NE(dialog, nullptr);
                        EXPECT_EQ(dialog->codeField().echoMode(), QLineEdit::Password);
                        dialog->codeField().setText(c.code);
                        c.accept ? dialog->accept() : dialog->reject();
                    });
        EXPECT_EQ(gui_.station().testMode(), c.on) << c.code;
        EXPECT_EQ(gui_.window().command("actTest").isChecked(), c.on) << c.code;
        // The log is checked only while test mode is still off; once the right code is accepted, a
        // test mode record is expected.
        if (!c.on) {
            EXPECT_FALSE(hasLine(seal::test::TableLines(gui_.station().data(), "LogRec", gui_.home()), "Test Mode"))
                << "a refused code writes no log record";
        }
    }
    // Off needs no code.
    const QString none = AnswerModal([&] { gui_.window().command("actTest").trigger(); }, closeModal);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(gui_.station().testMode());
    const auto records = seal::test::TableLines(gui_.station().data(), "LogRec", gui_.home());
    EXPECT_TRUE(hasLine(records, "Enter Test Mode"));
    EXPECT_TRUE(hasLine(records, "Exit Test Mode"));
}

TEST_F(MainWindowTest, TheExtraStatusWindowShowsOnceForARepeatedCodeAndNeverForStatusByteZero) {
    auto& window = gui_.window().extraStatusWindow();
    const std::string other = seal::test::FreshSerial();
    struct Case {
        std::string serial;
        const char* code;
        bool shows;
    };
    // The rows run in order on one station. The window is hidden before each event, so its
    // visibility afterwards shows whether that event alone showed it.
    const Case cases[] = {
        {gui_.serial(), "1000300", true},
        {gui_.serial(), "1000300", false},  // the same code again
        {other, "0000000", false},          // status byte 00
        {other, "1000002", false},          // a new code, but still byte 00
        {other, "0004000", true},
    };
    for (const Case& c : cases) {
        window.hide();
        gui_.station().post(seal::station::event::ExtraStatus{c.serial, c.code});
        gui_.settle();
        EXPECT_EQ(window.isVisible(), c.shows) << c.serial << c.code;
    }
    // Both events for the station's own serial are handled in one settle; the window ends up
    // titled with that serial and listing these three lines in this order.
    gui_.station().post(seal::station::event::ExtraStatus{gui_.serial(), "1000300"});
    gui_.station().post(seal::station::event::ExtraStatus{gui_.serial(), "1000301"});
    gui_.settle();
    EXPECT_EQ(window.windowTitle().toStdString(), gui_.serial());
    EXPECT_EQ(window.shownLines(), (QStringList{"ESD Disconnect", "are expired 24 hours from the first slip",
                                                "the printer is out of paper"}));
}

TEST_F(MainWindowTest, The48HourWarningAsksThePersonOnceWithTheEsdsDateAndTime) {
    QString asked;
    const QString seen = AnswerModal(
        [&] {
            gui_.station().post(seal::station::event::Warn48h{gui_.serial(), "131220260930"});
            // act has to keep processing events until the question is asked, because AnswerModal's
            // timer can only fire while act runs; a bare post would return before any modal
            // opened.
            seal::test::WaitFor([&] { return !asked.isEmpty(); });
        },
        [&](QWidget& modal) {
            asked = qobject_cast<QMessageBox*>(&modal)->text();
            answerNo(modal);
        });
    EXPECT_EQ(seen, "QMessageBox");
    // The ESD's value is shown as day, month, year, hour and minute: here 13/12/2026 09:30.
    EXPECT_TRUE(asked.startsWith("Pass 48h from the last Z. The date/time that the esd has is 13/12/2026 09:30."))
        << qPrintable(asked);

    // With the pop-up option the information closes itself and asks nothing.
    gui_.window().showInfo("Backup Data OK", true);
    EXPECT_TRUE(gui_.window().confirmWindow().isVisible());
    EXPECT_EQ(gui_.window().confirmWindow().message(), "Backup Data OK");
}

TEST_F(MainWindowTest, LogLinesReachTheLogPageWhichSavesAndClears) {
    // The line reaches the window only through the station, so settle() runs before the page is
    // read.
    seal::LogLine("a line for the page");
    gui_.settle();
    auto& log = gui_.window().logPage();
    EXPECT_TRUE(log.lines().filter("a line for the page").size() == 1);
    const QString file = QString::fromStdString(gui_.home()) + "saved.log";
    EXPECT_TRUE(log.saveTo(file));
    // Clearing the page also empties the station's log page, as the next check shows.
    log.clearLog();
    EXPECT_EQ(log.lineCount(), 0);
    EXPECT_TRUE(gui_.station().logPage().lines().empty());
}

TEST_F(MainWindowTest, ABalloonWithoutATrayIsShownInTheStatusBar) {
    // The fallback to the status bar is tested only where there is no tray, so the test stops here
    // if the platform has one.
    ASSERT_FALSE(gui_.window().tray().available()) << "the offscreen platform has no tray";
    gui_.station().post(seal::station::event::Balloon{"Send s file to GSIS OK"});
    gui_.settle();
    EXPECT_EQ(gui_.window().statusBar()->currentMessage(), "Send s file to GSIS OK");
}

TEST_F(MainWindowTest, TheConnectionStatusRunsInTheMarquee) {
    gui_.station().post(seal::station::event::ConnectionStatus{gui_.serial(), "ESD is ready"});
    gui_.settle();
    // The marquee wraps the status text in quotes, with two spaces before it.
    EXPECT_EQ(gui_.window().marquee().text(), "\"  ESD is ready\"");
}

TEST_F(MainWindowTest, TheLanguageSwitchRecaptionsEveryOpenWindow) {
    auto& operations = gui_.window().openOperations();
    // The Greek captions are checked only against their English ones, never as exact text; the
    // switch back to English must restore the English text exactly.
    gui_.window().switchLanguage(seal::station::kLanguageGreek);
    const QString greekTitle = operations.windowTitle();
    EXPECT_NE(greekTitle, "Operation");
    EXPECT_EQ(gui_.window().pages().tabText(0), greekTitle) << "the tab carries the page's caption";
    EXPECT_NE(gui_.window().menuBar()->actions().at(0)->text(), "File");
    EXPECT_NE(gui_.window().command("actExit").text(), "Exit");
    EXPECT_NE(gui_.window().logPage().findChild<QPushButton*>("btnClearLog")->text(), "Clear Log");
    EXPECT_NE(operations.signedList().horizontalHeaderItem(0)->text(), "Sign No.");
    EXPECT_TRUE(gui_.window().command("actGreek").isChecked());

    gui_.window().switchLanguage(seal::station::kLanguageEnglish);
    EXPECT_EQ(operations.windowTitle(), "Operation");
    EXPECT_EQ(gui_.window().pages().tabText(0), "Operation");
    EXPECT_EQ(gui_.window().command("actExit").text(), "Exit");
    EXPECT_EQ(gui_.window().logPage().findChild<QPushButton*>("btnClearLog")->text(), "Clear Log");
}

}  // namespace
