#include "sealdesk/gui/operationpage.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/signaturerec.h"
#include "tests/gui/guistation.h"
#include "tests/sealdesk/stationtestkit.h"

namespace {

using seal::station::DocumentList;
using seal::test::GuiStation;

class OperationPageTest : public ::testing::Test {
protected:
    void SetUp() override { page_.show(); }
    void TearDown() override { seal::test::WaitFor([&] { return !page_.esdPanel().refreshing(); }); }

    void addSigned(const std::string& docName) {
        seal::TSignatureRec signature;
        signature.date = "240105";
        signature.time = "1012";
        signature.signature = "SIG";
        gui_.station().data().AppendSignRecord(signature, docName);
    }

    GuiStation gui_;
    seal::test::RecordingView ui_;
    seal::gui::OperationPage page_{gui_.station(), ui_};
};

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
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.item(1, 4)->text(), "/signed/b.txt");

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
    EXPECT_EQ(list.item(1, 4)->text(), "/signed/c.txt");
    list.deleteAllAction().trigger();
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_TRUE(gui_.station().data().ListDocuments(DocumentList::Signed).empty());
}

TEST_F(OperationPageTest, NewRowsOfTheWorkersAppearAndAMissingDocumentIsReported) {
    const std::string missing = gui_.home() + "gone.txt";
    addSigned(missing);
    gui_.station().data().AppendUnsigned("no reply", gui_.home() + "Invoice0001.txt");
    EXPECT_TRUE(seal::test::WaitFor([&] { return page_.signedList().rowCount() == 1; })) << "the page reads new rows";
    EXPECT_TRUE(seal::test::WaitFor([&] { return page_.unsignedList().rowCount() == 1; }));
    EXPECT_EQ(page_.unsignedList().item(0, 2)->text(), "no reply");

    page_.signedList().selectRow(0);
    page_.signedList().previewAction().trigger();
    page_.signedList().reprintAction().trigger();
    const auto infos = ui_.infos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_NE(infos[0].find("File " + missing + " not exist."), std::string::npos) << infos[0];
}

TEST_F(OperationPageTest, TheEsdPanelShowsTheSelectedEsdsIdentityAndCounters) {
    // A fresh reading of the ESD; read again when a busy machine makes one fail.
    auto& panel = page_.esdPanel();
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
    ASSERT_EQ(values.size(), 7);
    EXPECT_EQ(values[0].toStdString(), gui_.serial());
    EXPECT_TRUE(values[3].endsWith(" of 5000")) << qPrintable(values[3]);
    EXPECT_TRUE(values[5].endsWith(" of 1830")) << qPrintable(values[5]);
    EXPECT_TRUE(values[6].endsWith(" of 20")) << qPrintable(values[6]);

    // The counters' word follows the language.
    gui_.station().switchLanguage(seal::station::kLanguageGreek);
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
