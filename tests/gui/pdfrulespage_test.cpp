/*
 * Exercises the PDF page of the sign rules window through its widgets and simulated mouse drags,
 * over sample PDFs written into a temporary folder. Opening a sample fills the station's Temp
 * folder with one PDF and one PNG per page, plus a word table. Clicks and drags on the page image
 * are stored with their pixel points turned into PDF points, which is why presses at pixel (100,
 * 200) come back as 56.24/112.48. Results are checked both through the station data's LoadPdfRules
 * and through the cells of the keys table, while the station's own rule cache changes only on
 * Apply.
 */
#include "sealdesk/gui/pdfrulespage.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sealdesk/gui/pdfpageview.h"
#include "sealdesk/gui/signruleswindow.h"
#include "tests/gui/guistation.h"
#include "tests/gui/samplepdf.h"
#include "tests/support/tempdir.h"

namespace {

using seal::gui::PdfRulesPage;
using seal::test::SamplePage;
namespace fs = std::filesystem;

// The PDF page of the Training Setup page, over samples drawn by the test.
class PdfRulesPageTest : public ::testing::Test {
protected:
    void SetUp() override { gui_.window().restore(); }

    // Goes through openSignRules each time, so every test reaches the page the way the window
    // exposes it.
    PdfRulesPage& pdf() { return gui_.window().openSignRules().pdfPage(); }
    std::string temp() const { return gui_.home() + "Temp/"; }

    // Each named sample lands in the test's own TempDir, apart from the station's Temp folder that
    // the page fills.
    std::string sample(const std::string& name, const std::vector<SamplePage>& pages) {
        const auto path = samples_.folder() + name;
        seal::test::WriteSamplePdf(path, pages);
        return path;
    }
    std::string numbered(int count) {
        const auto path = samples_.folder() + "numbered" + std::to_string(count) + ".pdf";
        seal::test::WriteNumberedSamplePdf(path, count);
        return path;
    }

    // A press, a move and a release of the left button on the page image.
    void drag(QPoint from, QPoint to) {
        auto& view = pdf().pageView();
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    }

    // Expects exactly one rule holding exactly one item. On an empty result it returns a default
    // item, so the failed expectations are reported without indexing an empty vector.
    seal::station::TPdfRuleItem onlyKey() {
        const auto rules = gui_.station().data().LoadPdfRules();
        EXPECT_EQ(rules.size(), 1u);
        EXPECT_EQ(rules.empty() ? 0u : rules[0].items.size(), 1u);
        return rules.empty() || rules[0].items.empty() ? seal::station::TPdfRuleItem{} : rules[0].items[0];
    }

    // Returns "(none)" when the cell has no item, which keeps a missing item apart from an item
    // whose text is empty.
    std::string cell(int row, int column) {
        const auto* item = pdf().keys().item(row, column);
        return item != nullptr ? item->text().toStdString() : std::string("(none)");
    }

    seal::test::GuiStation gui_;
    seal::test::TempDir samples_;
};

TEST_F(PdfRulesPageTest, ASampleLeavesItsPagesInTempAndTheNextOneReplacesThemAll) {
    EXPECT_EQ(gui_.window().openSignRules().findChild<QWidget*>("tsPdf")->objectName(), "tsPdf");
    EXPECT_FALSE(pdf().pageSpin().isEnabled()) << "no sample yet";

    // Three numbered pages give three pdfPageN.pdf and ImageN.png pairs, and the progress label
    // ends on the last page.
    ASSERT_TRUE(pdf().openSample(numbered(3)));
    for (int page = 1; page <= 3; ++page) {
        EXPECT_TRUE(fs::exists(temp() + "pdfPage" + std::to_string(page) + ".pdf")) << page;
        EXPECT_TRUE(fs::exists(temp() + "Image" + std::to_string(page) + ".png")) << page;
    }
    EXPECT_EQ(pdf().progressLabel().text(), "Process page 3/3");
    EXPECT_TRUE(pdf().pageSpin().isEnabled());
    EXPECT_EQ(pdf().pageSpin().maximum(), 3);
    EXPECT_EQ(pdf().pageSpin().value(), 1);
    EXPECT_EQ(pdf().pageFileLabel().text().toStdString(), temp() + "pdfPage1.pdf");
    EXPECT_FALSE(pdf().pageView().image().isNull());
    // The word table stores each text quoted, so searching for "Page1" with its quotes finds the
    // word itself.
    EXPECT_NE(seal::test::TempDir::read(temp() + "pdfText.txt").find("\"Page1\""), std::string::npos);

    // Changing the spinner switches the shown page file and reloads the word table for that page;
    // column 11 of the words table holds the text.
    pdf().pageSpin().setValue(3);
    EXPECT_EQ(pdf().pageFileLabel().text().toStdString(), temp() + "pdfPage3.pdf");
    ASSERT_EQ(pdf().words().rowCount(), 1);
    EXPECT_EQ(pdf().words().item(0, 11)->text(), "Page3");
    EXPECT_NE(seal::test::TempDir::read(temp() + "pdfText.txt").find("\"Page3\""), std::string::npos);

    // A two-page sample must leave no trace of page 3 from the three-page sample before it.
    ASSERT_TRUE(pdf().openSample(numbered(2)));
    EXPECT_TRUE(fs::exists(temp() + "pdfPage2.pdf"));
    EXPECT_FALSE(fs::exists(temp() + "pdfPage3.pdf"));
    EXPECT_FALSE(fs::exists(temp() + "Image3.png"));
    EXPECT_EQ(pdf().pageSpin().maximum(), 2);
    EXPECT_EQ(pdf().pageSpin().value(), 1);

    // What is no PDF clears the pages and leaves the spinner off.
    EXPECT_FALSE(pdf().openSample(samples_.write("note.pdf", "not a PDF").string()));
    EXPECT_FALSE(fs::exists(temp() + "pdfPage1.pdf"));
    EXPECT_FALSE(pdf().pageSpin().isEnabled());
    EXPECT_TRUE(pdf().pageView().image().isNull());
}

// The point recorded is the click at pixel (100, 200), not the earlier move to (50, 60). Both
// coordinates times 0.5624 give 56.24 and 112.48.
TEST_F(PdfRulesPageTest, SetPositionStoresThePointOfTheNextPressInPoints) {
    pdf().addDocumentType();
    ASSERT_TRUE(pdf().openSample(numbered(1)));
    pdf().findChild<QPushButton*>("btnSetPosition")->click();
    EXPECT_TRUE(pdf().pageView().placing());
    QTest::mouseMove(&pdf().pageView(), QPoint(50, 60));
    QTest::mouseClick(&pdf().pageView(), Qt::LeftButton, {}, QPoint(100, 200));
    EXPECT_FALSE(pdf().pageView().placing()) << "one press places it";
    EXPECT_EQ(pdf().signPositionField().text(), "56.24/112.48");
    const auto rules = gui_.station().data().LoadPdfRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_DOUBLE_EQ(rules[0].SignX, 56.24);
    EXPECT_DOUBLE_EQ(rules[0].SignY, 112.48);
    EXPECT_TRUE(rules[0].items.empty()) << "placing the signature draws no area";
}

TEST_F(PdfRulesPageTest, AnAreaAroundAWordStoresItsCornersAndTheWord) {
    pdf().addDocumentType();
    // The sample page has TOTAL drawn at (100, 200) and 12.50 at (300, 200), in points.
    ASSERT_TRUE(pdf().openSample(sample("total.pdf", {{{{"TOTAL", 100, 200}, {"12.50", 300, 200}}, false}})));

    // Neither box ticked: drawing stores nothing.
    drag({160, 320}, {356, 373});
    EXPECT_EQ(pdf().keys().rowCount(), 0);

    // Points (89.98, 179.97) to (200.21, 209.78) hold TOTAL (x 100..~150, y ~186..~203) alone.
    pdf().keyAreaBox().setChecked(true);
    // The drag runs backwards, from bottom right to top left, yet the cell lists minimum x,
    // maximum y, maximum x, minimum y. With the 0.5624 scale, 160→89.984, 373→209.7752,
    // 356→200.2144 and 320→179.968.
    drag({356, 373}, {160, 320});
    auto key = onlyKey();
    EXPECT_EQ(key.KeyText, "TOTAL");
    EXPECT_EQ(cell(0, 2), "89.984/209.7752/200.2144/179.968");
    EXPECT_EQ(key.KeyType, "Document Key");
    EXPECT_EQ(key.PageNum, 1);
    // Both boxes untick after one area is drawn, so the next drag stores nothing unless a box is
    // ticked again.
    EXPECT_FALSE(pdf().keyAreaBox().isChecked());
    EXPECT_FALSE(pdf().dataAreaBox().isChecked());

    // The data area goes to the same (selected) row, a total's key (a document key shows none).
    qobject_cast<QComboBox*>(pdf().keys().cellWidget(0, 1))->setCurrentText("AMT TOTAL");
    pdf().dataAreaBox().setChecked(true);
    // Pixels 516..711 by 320..373 become points 290.1984..399.8664 by 179.968..209.7752, which
    // enclose 12.50 at x 300 and not TOTAL.
    drag({516, 320}, {711, 373});
    key = onlyKey();
    EXPECT_EQ(key.KeyText, "TOTAL");
    EXPECT_EQ(key.KeyDataText, "12.50");
    EXPECT_EQ(cell(0, 5), "12.50");

    // A press and release at one point holds no word.
    pdf().keyAreaBox().setChecked(true);
    // A zero-size area keeps both corners equal: 200×0.5624=112.48 and 340×0.5624=191.216. It
    // replaces the key's text with an empty one.
    drag({200, 340}, {200, 340});
    key = onlyKey();
    EXPECT_EQ(key.KeyText, "");
    EXPECT_EQ(cell(0, 2), "112.48/191.216/112.48/191.216");
}

TEST_F(PdfRulesPageTest, OnATurnedPageTheAreaIsMeasuredFromTheImagesRightEdge) {
    pdf().addDocumentType();
    ASSERT_TRUE(pdf().openSample(sample("turned.pdf", {{{{"TOTAL", 100, 200}}, true}})));
    const int width = pdf().pageView().image().width();
    ASSERT_GT(width, pdf().pageView().image().height());
    // The stored page's x 100..150 runs down the image, its y ~186..203 leftwards from the right edge.
    pdf().keyAreaBox().setChecked(true);
    // Image x from width-400 to width-300 is 300..400 pixels from the right edge, which is about
    // 168.7..225 points and covers y ~186..203. Image y 160..300 is about 90..168.7 points and
    // covers x 100..150.
    drag({width - 400, 160}, {width - 300, 300});
    EXPECT_EQ(onlyKey().KeyText, "TOTAL");
}

TEST_F(PdfRulesPageTest, ADocumentKeyRowShowsNoDataAreaThoughItKeepsIt) {
    pdf().addDocumentType();
    ASSERT_TRUE(pdf().openSample(sample("total.pdf", {{{{"TOTAL", 100, 200}, {"12.50", 300, 200}}, false}})));
    // A new key row starts as Document Key, which is the case whose data area stays hidden in the
    // table.
    pdf().addKey();
    auto type = [&] { return qobject_cast<QComboBox*>(pdf().keys().cellWidget(0, 1)); };
    ASSERT_EQ(type()->currentText(), "Document Key");
    pdf().dataAreaBox().setChecked(true);
    drag({516, 320}, {711, 373});
    EXPECT_EQ(onlyKey().KeyDataText, "12.50");
    EXPECT_EQ(cell(0, 4), "");
    EXPECT_EQ(cell(0, 5), "");

    type()->setCurrentText("VAT A");
    // Switching to a total type reveals the data area that was stored while the row hid it:
    // 516..711 by 320..373 pixels scaled by 0.5624.
    EXPECT_EQ(cell(0, 4), "290.1984/209.7752/399.8664/179.968");
    EXPECT_EQ(cell(0, 5), "12.50");

    type()->setCurrentText("Document Key");
    EXPECT_EQ(cell(0, 5), "");
    EXPECT_EQ(onlyKey().KeyDataText, "12.50") << "the stored area stays";
    // refresh rebuilds the table from the stored rules, so the hidden cells must follow from the
    // key type and not from the table's last state.
    pdf().refresh();
    EXPECT_EQ(cell(0, 4), "") << "read again, the row still shows none";
    EXPECT_EQ(cell(0, 5), "");
}

TEST_F(PdfRulesPageTest, TheTwoSetAreaBoxesExcludeEachOther) {
    // Ticking one box unticks the other in both directions, so a drag is never meant for both
    // areas.
    pdf().keyAreaBox().setChecked(true);
    pdf().dataAreaBox().setChecked(true);
    EXPECT_FALSE(pdf().keyAreaBox().isChecked());
    pdf().keyAreaBox().setChecked(true);
    EXPECT_FALSE(pdf().dataAreaBox().isChecked());
}

TEST_F(PdfRulesPageTest, ApplyStoresTheKindsFieldsAndTheStationReadsTheRulesAgain) {
    pdf().addDocumentType();
    // The printer list starts with NONE, and NONE is what gets stored when no printer is chosen.
    EXPECT_EQ(pdf().printerChoice().itemText(0), "NONE");
    pdf().docTypeField().setText("invoice");
    pdf().signSplitBox().setChecked(true);
    pdf().saveCopyBox().setChecked(true);
    pdf().copyNumberField().setValue(2);
    pdf().originalMarkBox().setChecked(true);
    pdf().originalTextField().setText("ORIGINAL");
    pdf().copyTextField().setText("COPY");
    pdf().signTypeField().setText("Ψηφιακή");
    pdf().signPageChoice().setCurrentIndex(2);
    pdf().signFontSizeField().setValue(9);
    pdf().pageRotateChoice().setCurrentIndex(1);
    // Editing fields changes only the page and the stored data, while the station's cached rules
    // stay empty until Apply.
    EXPECT_TRUE(gui_.station().pdfRules().empty()) << "nothing is applied yet";

    pdf().findChild<QPushButton*>("btnPdfApply")->click();
    const auto rules = gui_.station().pdfRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].DocType, "invoice");
    EXPECT_EQ(rules[0].PrinterName, "NONE");
    EXPECT_EQ(rules[0].SignSplit, 1);
    EXPECT_TRUE(rules[0].flgSaveCopy);
    EXPECT_EQ(rules[0].SaveCopyNum, 2);
    EXPECT_TRUE(rules[0].flgAddOriginalMark);
    EXPECT_EQ(rules[0].OriginalMarkText, "ORIGINAL");
    // The copy mark box was never ticked, so its flag stays false while its text is still stored.
    EXPECT_FALSE(rules[0].flgAddCopyMark);
    EXPECT_EQ(rules[0].CopyMarkText, "COPY");
    EXPECT_EQ(rules[0].SignType, "\xD8\xE7\xF6\xE9\xE1\xEA\xDE") << "kept in the Greek code page";
    EXPECT_EQ(pdf().signTypeField().text(), "Ψηφιακή") << "shown again as read back";
    // Sign page index 2 is stored both as the text Last Page and as TSignPage::Last, and rotate
    // index 1 becomes the string "90".
    EXPECT_EQ(rules[0].SignPageSelection, "Last Page");
    EXPECT_EQ(rules[0].signPage, seal::station::TSignPage::Last);
    EXPECT_EQ(rules[0].SignFontSize, "9");
    EXPECT_EQ(rules[0].PageRotate, "90");
    EXPECT_EQ(pdf().documentTypes().item(0, 1)->text(), "invoice");

    // A key added and its type chosen reach the cache with the next Apply.
    pdf().addKey();
    ASSERT_EQ(pdf().keys().rowCount(), 1);
    qobject_cast<QComboBox*>(pdf().keys().cellWidget(0, 1))->setCurrentIndex(1);
    EXPECT_TRUE(gui_.station().pdfRules()[0].items.empty());
    // apply() does what the Apply button does, so the key added after the first Apply reaches the
    // cache only here.
    pdf().apply();
    ASSERT_EQ(gui_.station().pdfRules()[0].items.size(), 1u);
    EXPECT_EQ(gui_.station().pdfRules()[0].items[0].KeyType, "AMT TOTAL");
}

}  // namespace
