// The Report page and the "Input Last Z Send" dialog in the running windows,
// against a simulated ESD and a simulated tax server: what a person does with
// the mouse, and what the station filed and sent because of it.

#include "sealdesk/gui/reportpage.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "common/pubfunc.h"
#include "platform/files.h"
#include "sealapi/sealapi.h"
#include "sealdesk/core/config.h"
#include "sealdesk/closing/zfiling.h"
#include "sealdesk/gui/inputlastzsenddialog.h"
#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"
#include "tests/support/tempdir.h"
#include "tools/gsissim/server.h"

namespace {

using seal::gui::InputLastZSendDialog;
using seal::gui::ReportPage;
using seal::test::GuiStation;
using seal::test::WaitFor;

// Answers the modal windows a run opens, one after another, for as long as it
// lives: "NEED TO SET THE Z NUMBER, SET NOW?" with Yes, and each "Input Last
// Z Send" with the next of the given answers (nothing: Cancel).
class ModalAnswers {
public:
    // A 10 ms timer keeps checking for a modal window while the object lives. Modal windows run
    // their own event loop, so the timer still fires while a dialog is open.
    explicit ModalAnswers(std::vector<std::optional<int>> lastZ) : lastZ_(std::move(lastZ)) {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start();
    }
    const QStringList& seen() const { return seen_; }

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // A window already answered is skipped. Otherwise the same dialog would be clicked again
        // on every tick while it closes.
        if (modal == nullptr || modal == last_) {
            return;
        }
        last_ = modal;
        seen_ << modal->metaObject()->className();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen_.back() += ": " + box->text();
            // Each message box is answered with Yes, and its text is added to what was seen so
            // tests can check which question was asked.
            box->button(QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<InputLastZSendDialog*>(modal)) {
            // Answers are used up in order. Once the list is empty, every further dialog gets
            // Cancel.
            const auto given = lastZ_.empty() ? std::nullopt : lastZ_.front();
            if (!lastZ_.empty()) {
                lastZ_.erase(lastZ_.begin());
            }
            if (given) {
                dialog->numberField().setValue(*given);
                dialog->findChild<QPushButton*>("btnOK")->click();
            } else {
                dialog->findChild<QPushButton*>("btnCancel")->click();
            }
        }
    }

    std::vector<std::optional<int>> lastZ_;
    QStringList seen_;
    QTimer poll_;
    QPointer<QWidget> last_;  // a new window may come up where a closed one was
};

class ReportPageTest : public ::testing::Test {
protected:
    // lastZSent: stored before the station starts; nothing: not set.
    explicit ReportPageTest(std::optional<int> lastZSent = std::nullopt)
        : gui_({}, [this, lastZSent](const std::string& home, const std::string& serial) {
              // Gives the simulated tax server a key of 64 A characters for the station's serial
              // before the server starts.
              temp_.write("keys.ini", "[Keys]\r\n" + serial + "=" + std::string(64, 'A') + "\r\n");
              seal::gsissim::Options options;
              options.keyFile = temp_.path() / "keys.ini";
              gsis_ = std::make_unique<seal::gsissim::Server>(options);
              gsis_->start();
              // The station is pointed at the simulated server through its config, so no real
              // upload is made.
              seal::station::WriteConfigValue(home, "General", "GSISUrl", gsis_->url());
              // Messages close themselves, so a run never waits for a person.
              seal::station::WriteConfigValue(home, "Options", "appearpopupmenu", "1");
              if (lastZSent) {
                  seal::station::WriteLastZSend(home, serial, *lastZSent);
              }
          }) {}

    void SetUp() override {
        gui_.window().restore();
        gui_.window().command("actReport").trigger();
        ASSERT_NE(gui_.window().reportPage(), nullptr);
    }

    ReportPage& page() { return *gui_.window().reportPage(); }
    QString message() { return gui_.window().confirmWindow().message(); }

    // A command of the page started and waited for: the page's commands are
    // held while it runs.
    bool ran(const std::function<void()>& command) {
        command();
        EXPECT_TRUE(page().running());
        EXPECT_FALSE(page().issueButton().isEnabled()) << "no second run while one goes";
        return WaitFor([&] { return !page().running(); }) && page().issueButton().isEnabled();
    }

    // Lists the Z numbers the simulated server accepted for this station's serial, in the server's
    // order.
    std::vector<int> accepted() const {
        std::vector<int> days;
        for (const auto& day : gsis_->accepted(gui_.serial())) {
            days.push_back(day.z);
        }
        return days;
    }

    // Collects one column's text for every row of the report list, and expects each cell to hold
    // an item.
    QStringList column(int index) {
        QStringList cells;
        for (int row = 0; row < page().reportList().rowCount(); ++row) {
            cells << page().reportList().item(row, index)->text();
        }
        return cells;
    }

    // temp_ and gsis_ come before gui_, so they exist when gui_'s setup lambda writes and starts
    // them. In reverse destruction order, the station goes before the server it talks to.
    seal::test::TempDir temp_;
    std::unique_ptr<seal::gsissim::Server> gsis_;
    GuiStation gui_;
};

class ReportPageLastZSentTest : public ReportPageTest {
protected:
    // Storing 0 as the last Z sent before start means no run asks for it, so no ModalAnswers is
    // needed.
    ReportPageLastZSentTest() : ReportPageTest(0) {}
};

// Column 2 of the report list holds each Z's send status, column 1 its four-digit number and
// column 3 its S file path.
constexpr int kStatus = 2;

TEST_F(ReportPageTest, TheReportCommandOpensThePageWithItsEsdTickedAndTheSevenReportTypes) {
    // Warnings are cleared here instead of in SetUp, so only those raised after the Report page
    // opened are counted.
    seal::test::ForgetQtWarnings();
    EXPECT_EQ(gui_.window().pages().currentWidget()->objectName(), "tsReport");
    EXPECT_EQ(gui_.window().pages().tabText(gui_.window().pages().currentIndex()), "Report");
    ASSERT_EQ(page().reportTypes().count(), 7);
    EXPECT_EQ(page().reportTypes().item(0)->text(), "Z Daily Report");
    EXPECT_EQ(page().reportTypes().item(6)->text(), "Reprint Z Report (Z to Z)");
    QCheckBox* esd = page().esdBox(gui_.serial());
    ASSERT_NE(esd, nullptr);
    EXPECT_TRUE(esd->isChecked());
    EXPECT_EQ(esd->text().toStdString(), gui_.serial() + "(127.0.0.1)");
    ASSERT_EQ(page().sendFromZList().rowCount(), 1);
    EXPECT_EQ(page().sendFromZField(0).value(), 0) << "last Z sent not set";

    // Nothing ticked: nothing runs.
    esd->setChecked(false);
    // With no ESD ticked, Issue shows a message and starts nothing.
    page().issueButton().click();
    EXPECT_FALSE(page().running());
    EXPECT_EQ(message(), "Please select ESD first");
    EXPECT_TRUE(seal::test::QtWarnings().isEmpty()) << qPrintable(seal::test::QtWarnings().join("\n"));
}

TEST_F(ReportPageTest, TheLanguageSwitchRecaptionsThePageItsListsAndTheLastZDialog) {
    auto& pages = gui_.window().pages();
    const auto greek = [](const char* utf8) { return QString::fromUtf8(utf8); };
    gui_.window().switchLanguage(seal::station::kLanguageGreek);
    EXPECT_EQ(page().windowTitle(), greek("Αναφορές"));
    EXPECT_EQ(pages.tabText(pages.indexOf(pages.findChild<QWidget*>("tsReport"))), page().windowTitle());
    EXPECT_EQ(page().reportTypes().item(0)->text(), greek("Ημερήσια αναφορά Z"));
    EXPECT_EQ(page().issueButton().text(), greek("Έκδοση αναφοράς"));
    EXPECT_EQ(page().sendSelectedButton().text(), greek("Αποστολή επιλεγμένων στη ΓΓΠΣ"));
    EXPECT_EQ(gui_.window().command("actReport").text(), greek("Αναφορές"));
    // A dialog built after the switch takes the current language, and so does the English one
    // built after switching back.
    InputLastZSendDialog dialog(gui_.home(), "ES000000001");
    EXPECT_EQ(dialog.windowTitle(), greek("Τελευταίο Z που στάλθηκε"));

    gui_.window().switchLanguage(seal::station::kLanguageEnglish);
    EXPECT_EQ(page().windowTitle(), "Report");
    EXPECT_EQ(page().issueButton().text(), "Issue Report");
    EXPECT_EQ(page().reportList().horizontalHeaderItem(1)->text(), "Z Count");
    EXPECT_EQ(InputLastZSendDialog(gui_.home(), "ES000000001").windowTitle(), "Input Last Z Send");
}

TEST_F(ReportPageLastZSentTest, XAndZFromTheToolbarIssueOverTheTickedEsdAndTheSentSFileIsListed) {
    ASSERT_TRUE(ran([&] { gui_.window().command("actX").trigger(); }));
    EXPECT_EQ(message(), "Issue X Report OK");
    // An X report is issued, but no row is added to the list.
    EXPECT_EQ(page().reportList().rowCount(), 0);

    ASSERT_TRUE(ran([&] { gui_.window().command("actZ").trigger(); }));
    EXPECT_EQ(page().reportTypes().currentRow(), 0);
    EXPECT_EQ(message(), "Issue and Send OK");
    const auto config = gui_.station().config();
    EXPECT_TRUE(seal::station::ZFilesExist(config, gui_.serial(), 1));
    EXPECT_EQ(column(1), QStringList{"0001"});
    EXPECT_EQ(column(kStatus), QStringList{"Send OK"});
    EXPECT_TRUE(std::filesystem::is_regular_file(column(3).value(0).toStdString()));
    EXPECT_EQ(accepted(), std::vector<int>{1});
    EXPECT_EQ(page().sendFromZField(0).value(), 2) << "the next upload starts after the day sent";
}

TEST_F(ReportPageTest, SendSelectReportSendsTheChosenSFilesOnceTheDialogGivesTheLastZSent) {
    // Two days filed while nobody gives the last Z sent: listed, not sent by
    // the station (the library's own closure may have uploaded them).
    for (int day = 1; day <= 2; ++day) {
        // Each day answers Yes to the question and then Cancel in the last-Z dialog, leaving the
        // last Z sent unset.
        ModalAnswers answers({std::nullopt});
        ASSERT_TRUE(ran([&] { page().issue(seal::station::ReportType::ZDaily); }));
        ASSERT_EQ(answers.seen().size(), 2) << qPrintable(answers.seen().join("\n"));
        EXPECT_EQ(answers.seen()[0], "QMessageBox: NEED TO SET THE Z NUMBER, SET NOW?");
        EXPECT_EQ(answers.seen()[1], "seal::gui::InputLastZSendDialog");
        EXPECT_EQ(message(), "Issue OK, Send Fail");
    }
    EXPECT_EQ(column(1), (QStringList{"0001", "0002"}));
    EXPECT_EQ(column(kStatus), (QStringList{"Unsent", "Unsent"})) << "the station has sent none of them";
    // -1 is what ReadLastZSend returns while the last Z sent is unset.
    EXPECT_EQ(seal::station::ReadLastZSend(gui_.home(), gui_.serial()), -1);

    // Nothing chosen: nothing is sent.
    page().sendSelectedButton().click();
    EXPECT_FALSE(page().running());

    // Giving 0 as the last Z sent lets both days, 1 and 2, be uploaded. The stored value becomes
    // 2, so the next upload starts at 3.
    ModalAnswers answers({0});
    page().selectAllButton().click();
    ASSERT_TRUE(ran([&] { page().sendSelectedButton().click(); }));
    EXPECT_EQ(answers.seen().size(), 2) << "asked once: the dialog's answer is stored";
    EXPECT_EQ(accepted(), (std::vector<int>{1, 2}));
    EXPECT_EQ(column(kStatus), (QStringList{"Send OK", "Send OK"}));
    EXPECT_EQ(message(), "Issue and Send OK");
    EXPECT_EQ(seal::station::ReadLastZSend(gui_.home(), gui_.serial()), 2);
    EXPECT_EQ(page().sendFromZField(0).value(), 3);
}

TEST_F(ReportPageTest, CheckLostZGetsTheDaysTheStationNeverFiledAndAMissingSFileIsSaid) {
    // Two days closed on the ESD behind the station's back.
    const std::string zFile = gui_.home() + "zreport.txt";
    for (int day = 0; day < 2; ++day) {
        // PrintZReport must return 0 for each day it closes.
        ASSERT_EQ(PrintZReport(gui_.serial().c_str(), zFile.c_str()), 0);
    }
    ASSERT_TRUE(ran([&] { page().checkLostZButton().click(); }));
    const auto config = gui_.station().config();
    for (int day : {1, 2}) {
        EXPECT_TRUE(seal::station::ZFilesExist(config, gui_.serial(), day)) << day;
    }
    EXPECT_EQ(column(1), (QStringList{"0001", "0002"}));
    EXPECT_TRUE(accepted().empty()) << "checking sends nothing";

    const QString sFile = column(3).value(1);
    // Deleting the listed S file of the second row makes Open S File report the missing path
    // instead of opening it.
    std::filesystem::remove(sFile.toStdString());
    page().reportList().setCurrentCell(1, 0);
    page().openSFileButton().click();
    EXPECT_EQ(message(), "File " + sFile + " not exist.");
}

TEST_F(ReportPageTest, EditSendFromZStoresTheFirstZOfTheNextUploadOrClearsIt) {
    struct Case {
        int sendFrom;
        int lastZSent;
    };
    // The stored value is always one below the first Z to send: 5 stores 4, 1 stores 0, and 0
    // stores -1, which clears the setting.
    for (const Case c : {Case{5, 4}, Case{1, 0}, Case{0, -1}}) {
        page().sendFromZField(0).setValue(c.sendFrom);
        page().saveSendFromZButton().click();
        EXPECT_EQ(seal::station::ReadLastZSend(gui_.home(), gui_.serial()), c.lastZSent) << c.sendFrom;
        EXPECT_EQ(message(), "Set Last Send ZNo OK");
        EXPECT_EQ(page().sendFromZField(0).value(), c.sendFrom) << "read back";
    }
}

}  // namespace
