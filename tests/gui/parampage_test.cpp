/*
 * Drives a shown ParamPage over a test station and a recording view. It checks the ESD list, the
 * alignment and size choices that restyle each header line, and a header written to the ESD and
 * read back by a second page. It also checks the messages when the chosen ESD does not answer.
 * Reads and writes are started and then polled until the page is no longer busy. Each test ends by
 * requiring that Qt logged no warnings since SetUp cleared the list.
 */
#include "sealdesk/gui/parampage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/gui/guistation.h"
#include "tests/gui/qtwarnings.h"
#include "tests/sealdesk/stationtestkit.h"

namespace {

using seal::gui::ParamPage;
using seal::test::GuiStation;
using seal::test::WaitFor;

class ParamPageTest : public ::testing::Test {
protected:
    // Clearing the recorded warnings here means TearDown judges only what this test caused, not
    // warnings left by an earlier test.
    void SetUp() override {
        seal::test::ForgetQtWarnings();
        page_.show();
    }
    void TearDown() override {
        // The joined warnings go into the failure message, so a failing run shows what Qt
        // complained about.
        EXPECT_TRUE(seal::test::QtWarnings().isEmpty()) << qPrintable(seal::test::QtWarnings().join("\n"));
    }
    // readHeader only starts the read; the helper polls busy() through WaitFor and fails the
    // assertion if the page never settles.
    void readAndWait() {
        page_.readHeader();
        ASSERT_TRUE(WaitFor([&] { return !page_.busy(); }));
    }
    void writeAndWait() {
        page_.writeHeader();
        ASSERT_TRUE(WaitFor([&] { return !page_.busy(); }));
    }
    // Only the newest message of the recording view is compared; with no messages yet it returns
    // an empty string instead of reading past an empty list.
    std::string lastInfo() const {
        const auto infos = ui_.infos();
        return infos.empty() ? std::string{} : infos.back();
    }

    GuiStation gui_;
    seal::test::RecordingView ui_;
    // Declared after gui_ and ui_ on purpose: members are built in declaration order, so the
    // station and the view already exist when the page takes them.
    ParamPage page_{gui_.station(), ui_};
};

TEST_F(ParamPageTest, ListsTheStationsEsdsAndTheLayoutChoices) {
    ASSERT_EQ(page_.selectEsd().count(), 1);
    EXPECT_EQ(page_.selectEsd().currentText().toStdString(), gui_.serial());
    EXPECT_EQ(page_.alignment(0).count(), 3);
    EXPECT_EQ(page_.alignment(0).itemText(2), "Right");
    EXPECT_EQ(page_.size(5).itemText(1), "Bold");
    EXPECT_EQ(page_.alignment(3).currentIndex(), 0);

    page_.alignment(2).setCurrentIndex(2);
    page_.size(2).setCurrentIndex(1);
    // Choosing Right and then Bold restyles the line edit at once, and choosing size index 0 takes
    // the bold back off.
    EXPECT_TRUE(page_.line(2).alignment() & Qt::AlignRight);
    EXPECT_TRUE(page_.line(2).font().bold());
    page_.size(2).setCurrentIndex(0);
    EXPECT_FALSE(page_.line(2).font().bold());
}

TEST_F(ParamPageTest, LinesWrittenToTheEsdAreReadBackWithTheirLayout) {
    // One Greek line and one empty line are included so that both non-ASCII text and an empty text
    // are covered on the trip to the ESD and back.
    const QStringList texts{"GREEK SHOP", "ΟΔΟΣ ΕΡΜΟΥ 1", "", "TIN 123456789", "ΑΘΗΝΑ", "THANK YOU"};
    for (int i = 0; i < ParamPage::kLines; ++i) {
        page_.line(i).setText(texts[i]);
        page_.alignment(i).setCurrentIndex(i % 3);
        page_.size(i).setCurrentIndex(i % 2);
    }
    writeAndWait();
    EXPECT_EQ(lastInfo(), "Send Header OK");

    // A second page on the same station and view starts with blank widgets, so whatever it shows
    // after reading must have come from the ESD.
    ParamPage fresh{gui_.station(), ui_};
    fresh.readHeader();
    ASSERT_TRUE(WaitFor([&] { return !fresh.busy(); }));
    for (int i = 0; i < ParamPage::kLines; ++i) {
        EXPECT_EQ(fresh.line(i).text(), texts[i]) << i;
        EXPECT_EQ(fresh.alignment(i).currentIndex(), i % 3) << i;
        EXPECT_EQ(fresh.size(i).currentIndex(), i % 2) << i;
    }
    EXPECT_TRUE(fresh.line(1).font().bold());
    EXPECT_TRUE(fresh.line(2).alignment() & Qt::AlignRight);
}

TEST_F(ParamPageTest, AnEsdThatDoesNotAnswerIsReportedAndTheLinesStay) {
    page_.line(0).setText("KEPT");
    // The added serial belongs to no simulated ESD, so selecting it makes both the read and the
    // write fail.
    page_.selectEsd().addItem(QString::fromStdString(seal::test::FreshSerial()));
    page_.selectEsd().setCurrentIndex(1);
    readAndWait();
    EXPECT_EQ(lastInfo(), "Read fail");
    // A failed read must not clear or overwrite what the user had typed.
    EXPECT_EQ(page_.line(0).text(), "KEPT");
    writeAndWait();
    EXPECT_EQ(lastInfo(), "Send Header Fail");
}

}  // namespace
