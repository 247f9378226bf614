/*
 * Tests the operation page on its own. It is built on a GuiStation's station and on a
 * RecordingView, which keeps every question and piece of information the page shows and answers
 * each question with its answer field. OperationPageTest covers the signed and unsigned lists and
 * the ESD panel. HeldDocumentsTest gives the station a HeldRoad and places entries in the sign
 * journal, so the held-documents list can be checked along with the calls it makes to the road.
 * Both fixtures wait for the panel's refresh to end before teardown.
 */
#include "sealdesk/gui/operationpage.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <mutex>

#include "common/signaturerec.h"
#include "sealdesk/road/signjournal.h"
#include "tests/gui/guistation.h"
#include "tests/sealdesk/stationtestkit.h"

namespace {

using seal::station::DocumentList;
using seal::test::GuiStation;

// gui_ and ui_ are declared before page_, which is built from both; members are destroyed in
// reverse order, so the page goes first.
class OperationPageTest : public ::testing::Test {
protected:
    void SetUp() override { page_.show(); }
    // Waits up to about five seconds for a refresh still running on the panel to finish before the
    // page is destroyed.
    void TearDown() override { seal::test::WaitFor([&] { return !page_.esdPanel().refreshing(); }); }

    void addSigned(const std::string& docName) {
        seal::TSignatureRec signature;
        signature.date = "240105";
        signature.time = "1012";
        // Each document gets its own signature text, so every call adds a distinct row.
        signature.signature = "SIG " + docName;  // one row per signature
        gui_.station().data().AppendSignRecord(signature, docName);
    }

    GuiStation gui_;
    seal::test::RecordingView ui_;
    seal::gui::OperationPage page_{gui_.station(), ui_};
};

// A road that records the retries and releases the page asks of it and
// releases what it is asked to.
class HeldRoad final : public seal::station::StationRoad {
public:
    void start() override {}
    void stop() override {}
    void checkStatus(const seal::station::TCommInfoRec&) override {}
    void recoverLostZ(const std::string&, int) override {}
    void reloadTextRules() override {}
    void settleBeforeZ(const seal::station::EsdConversation&) override {}
    // Each call is recorded under mutex_, and calls() returns a copy taken under the same lock, so
    // reading and recording never overlap.
    bool retryHeld(std::int64_t id) override {
        const std::lock_guard lock(mutex_);
        calls_.push_back("retry " + std::to_string(id));
        return true;
    }
    seal::station::ReleaseOutcome releaseHeld(std::int64_t id, const std::string& user, bool confirmed) override {
        const std::lock_guard lock(mutex_);
        // For example, id 3 released by user window with confirmation is recorded as "release 3
        // window confirmed".
        calls_.push_back("release " + std::to_string(id) + " " + user + (confirmed ? " confirmed" : ""));
        return seal::station::ReleaseOutcome::Released;
    }
    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

class HeldDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override { page_.show(); }
    void TearDown() override { seal::test::WaitFor([&] { return !page_.esdPanel().refreshing(); }); }

    std::int64_t hold(seal::station::JournalState state, const std::string& reason) {
        seal::station::SignJournal journal(gui_.home());
        seal::station::TJournalEntry entry;
        entry.command = gui_.home() + "Request/Command0007.txt";
        entry.esdNo = gui_.serial();
        const std::int64_t id = journal.BeginSigning(entry);
        if (state == seal::station::JournalState::Signed) {
            journal.MarkSigned(id, "SIGNATURE");
        }
        // Each entry is held from 90 minutes ago (5400 seconds), which the list shows in its age
        // column as 1:30.
        journal.Hold(id, reason, std::time(nullptr) - 90 * 60);
        return id;
    }
    // The row of the entry, selected; -1 when the list does not show it.
    int select(std::int64_t id) {
        auto& list = page_.heldList();
        // Reloading first makes an entry held since the last refresh appear; rows are matched by
        // the id in the first column.
        list.reload();
        for (int row = 0; row < list.table().rowCount(); ++row) {
            if (list.table().item(row, 0)->text() == QString::number(id)) {
                list.table().selectRow(row);
                return row;
            }
        }
        return -1;
    }

    // road_ is declared before gui_, so it exists when its address is given to the station and
    // outlives the station.
    HeldRoad road_;
    GuiStation gui_{&road_};
    seal::test::RecordingView ui_;
    seal::gui::OperationPage page_{gui_.station(), ui_};
};

TEST_F(HeldDocumentsTest, TheHeldDocumentsShowWithTheirReasonOnlyWhileThereAreAny) {
    EXPECT_FALSE(page_.heldList().isVisible()) << "nothing held, nothing shown";
    const auto id = hold(seal::station::JournalState::Signing, "the ESD does not answer");
    // Waiting rather than reloading checks that the page's own refresh picks up the journal.
    ASSERT_TRUE(seal::test::WaitFor([&] { return page_.heldList().table().rowCount() == 1; }))
        << "the page's refresh reads the journal";
    EXPECT_TRUE(page_.heldList().isVisible());
    const auto& table = page_.heldList().table();
    EXPECT_EQ(table.item(0, 0)->text(), QString::number(id));
    // The file column shows only the command file's name, without the home path.
    EXPECT_EQ(table.item(0, 1)->text(), "Command0007.txt");
    EXPECT_EQ(table.item(0, 2)->text().toStdString(), gui_.serial());
    EXPECT_EQ(table.item(0, 3)->text(), "the ESD does not answer");
    EXPECT_EQ(table.item(0, 4)->text(), "1:30");
    EXPECT_FALSE(page_.heldList().releaseButton().isEnabled()) << "nothing selected";
}

// An entry that may hold a signature is released only after a person said
// yes to a question that names the risk; the others without a question.
TEST_F(HeldDocumentsTest, ReleaseAsksFirstWhenTheEsdMayHaveSignedAndRetryAsksTheRoad) {
    const auto mayBeSigned = hold(seal::station::JournalState::Signing, "the record could not be read back");
    const auto filedLater = hold(seal::station::JournalState::Signed, "the disk is full");
    auto& list = page_.heldList();

    // With No as the answer, the question is still asked, but nothing reaches the road.
    ui_.answer = false;
    ASSERT_GE(select(mayBeSigned), 0);
    list.releaseButton().click();
    ASSERT_EQ(ui_.questions().size(), 1u);
    EXPECT_NE(ui_.questions()[0].find("sign it again: twice"), std::string::npos) << ui_.questions()[0];
    EXPECT_TRUE(road_.calls().empty()) << "no is no release";

    ui_.answer = true;
    // select reloads the list, so the row is found and selected again before every click.
    ASSERT_GE(select(mayBeSigned), 0);
    list.releaseButton().click();
    ASSERT_GE(select(filedLater), 0);
    list.releaseButton().click();
    ASSERT_GE(select(filedLater), 0);
    list.retryButton().click();
    // The two questions are the one answered No and the confirmed release; releasing the entry
    // that was already signed and the retry ask nothing.
    EXPECT_EQ(ui_.questions().size(), 2u) << "only the entry that may hold a signature asks";
    // The page releases as user window, and only the release that was asked about carries the
    // confirmation.
    const std::vector<std::string> expected{"release " + std::to_string(mayBeSigned) + " window confirmed",
                                            "release " + std::to_string(filedLater) + " window",
                                            "retry " + std::to_string(filedLater)};
    EXPECT_EQ(road_.calls(), expected);
    const auto infos = ui_.infos();
    // One message for each of the three actions; the second, for the plain release, is not checked
    // by text.
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_NE(infos[0].find("Entry " + std::to_string(mayBeSigned) + " released."), std::string::npos) << infos[0];
    EXPECT_NE(infos[2].find("Entry " + std::to_string(filedLater) + " is being tried again."), std::string::npos);
}

TEST_F(OperationPageTest, DeletingFromAnEmptyListAsksNothing) {
    for (auto* list : {&page_.signedList(), &page_.unsignedList()}) {
        list->deleteAllAction().trigger();
        list->deleteSelectedAction().trigger();
    }
    EXPECT_TRUE(ui_.questions().empty());
}

TEST_F(OperationPageTest, DeletingAsksFirstAndTakesTheSelectedRowOrAll) {
    addSigned("/signed/a.txt");
    addSigned("/signed/b.txt");
    addSigned("/signed/c.txt");
    auto& list = page_.signedList();
    list.reload();
    // Rows keep the order in which they were added, so a, b and c fill rows 0 to 2.
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.item(1, 4)->text(), "/signed/b.txt");

    // With No, both delete commands ask their question and no row goes.
    ui_.answer = false;
    list.selectRow(1);
    list.deleteSelectedAction().trigger();
    list.deleteAllAction().trigger();
    EXPECT_EQ(list.rowCount(), 3) << "No keeps every row";
    ASSERT_EQ(ui_.questions().size(), 2u);
    EXPECT_NE(ui_.questions()[0].find("Are you sure to delete selected record?"), std::string::npos);
    EXPECT_NE(ui_.questions()[1].find("Are you sure to delete all record?"), std::string::npos);

    ui_.answer = true;
    list.selectRow(1);
    list.deleteSelectedAction().trigger();
    ASSERT_EQ(list.rowCount(), 2);
    // Once row 1 is deleted, c moves up into it.
    EXPECT_EQ(list.item(1, 4)->text(), "/signed/c.txt");
    list.deleteAllAction().trigger();
    EXPECT_EQ(list.rowCount(), 0);
    // Deleting all rows also removes every signed document from the station's data.
    EXPECT_TRUE(gui_.station().data().ListDocuments(DocumentList::Signed).empty());
}

TEST_F(OperationPageTest, NewRowsOfTheWorkersAppearAndAMissingDocumentIsReported) {
    // No file is written at this path, so preview and reprint have no document to open.
    const std::string missing = gui_.home() + "gone.txt";
    addSigned(missing);
    gui_.station().data().AppendUnsigned("no reply", gui_.home() + "Invoice0001.txt");
    // The rows are added straight to the data; the page shows them without an explicit reload.
    EXPECT_TRUE(seal::test::WaitFor([&] { return page_.signedList().rowCount() == 1; })) << "the page reads new rows";
    EXPECT_TRUE(seal::test::WaitFor([&] { return page_.unsignedList().rowCount() == 1; }));
    EXPECT_EQ(page_.unsignedList().item(0, 2)->text(), "no reply");

    page_.signedList().selectRow(0);
    page_.signedList().previewAction().trigger();
    page_.signedList().reprintAction().trigger();
    const auto infos = ui_.infos();
    // Preview and reprint each report the missing file once.
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_NE(infos[0].find("File " + missing + " not exist."), std::string::npos) << infos[0];
}

TEST_F(OperationPageTest, TheEsdPanelShowsTheSelectedEsdsIdentityAndCounters) {
    // A fresh reading of the ESD; read again when a busy machine makes one fail.
    auto& panel = page_.esdPanel();
    // Waits for the panel to be idle and starts a refresh. After each refresh ends with an empty
    // first value, it starts another, until a value arrives or WaitFor's time runs out.
    const auto read = [&] {
        ASSERT_TRUE(seal::test::WaitFor([&] { return !panel.refreshing(); }));
        panel.refresh();
        seal::test::WaitFor([&] {
            if (panel.refreshing()) {
                return false;
            }
            if (!panel.values()[0].isEmpty()) {
                return true;
            }
            panel.refresh();
            return false;
        });
    };
    read();
    const QStringList values = panel.values();
    // The panel gives seven values; the first is the serial of the ESD read.
    ASSERT_EQ(values.size(), 7);
    EXPECT_EQ(values[0].toStdString(), gui_.serial());
    EXPECT_TRUE(values[3].endsWith(" of 5000")) << qPrintable(values[3]);
    EXPECT_TRUE(values[5].endsWith(" of 1830")) << qPrintable(values[5]);
    EXPECT_TRUE(values[6].endsWith(" of 20")) << qPrintable(values[6]);

    // The counters' word follows the language.
    gui_.station().switchLanguage(seal::station::kLanguageGreek);
    // Refreshes until the counter text carries the Greek word, since a refresh started before the
    // switch may still return English text.
    const bool greek = seal::test::WaitFor([&] {
        if (panel.refreshing()) {
            return false;
        }
        if (panel.values()[5].endsWith(" από 1830")) {
            return true;
        }
        panel.refresh();
        return false;
    });
    EXPECT_TRUE(greek) << qPrintable(panel.values()[5]);
    gui_.station().switchLanguage(seal::station::kLanguageEnglish);
}

}  // namespace
