/*
 * Checks PdfSample and the sample file helpers without any window: opening a PDF, counting its
 * pages, rendering a page to PNG, extracting a page to its own PDF and listing its words with
 * their boxes. The fixture writes each page of a generated sample into a Temp folder, removing the
 * previous sample's page files first, and records every progress call. Word coordinates are
 * checked in points from the page's top left, on both an upright and a turned page. The word table
 * is checked as CSV.
 */
#include "sealdesk/gui/pdfsample.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sealdesk/gui/samplefiles.h"
#include "tests/gui/samplepdf.h"
#include "tests/support/tempdir.h"

namespace {

using seal::gui::PdfSample;
using seal::gui::SamplePageImage;
using seal::gui::SamplePagePdf;
using seal::station::TPdfWord;
namespace fs = std::filesystem;

// Returns the first word whose text matches exactly, or nullptr, so callers can assert presence
// before reading a box.
const TPdfWord* find(const std::vector<TPdfWord>& words, const std::string& text) {
    const auto it = std::find_if(words.begin(), words.end(), [&](const TPdfWord& w) { return w.strText == text; });
    return it != words.end() ? &*it : nullptr;
}

class PdfSampleTest : public ::testing::Test {
protected:
    // The sample's pages written into the Temp folder as the rules page does; the progress calls seen.
    std::vector<std::string> writePages(int count) {
        const auto file = temp_.folder() + "sample" + std::to_string(count) + ".pdf";
        seal::test::WriteNumberedSamplePdf(file, count);
        PdfSample sample;
        EXPECT_TRUE(sample.open(file));
        std::vector<std::string> progress;
        // Removal comes first, as on the rules page, so pages left by a longer earlier sample do
        // not survive.
        seal::gui::RemoveSamplePages(work_);
        // The callback is called once per page with the page number and the total, and the
        // returned count must equal the pages written.
        EXPECT_EQ(seal::gui::WriteSamplePages(sample, work_, [&](int page, int pages) {
                      progress.push_back(std::to_string(page) + "/" + std::to_string(pages));
                  }),
                  count);
        return progress;
    }

    bool pageFilesExist(int page) const {
        return fs::exists(SamplePagePdf(work_, page)) && fs::exists(SamplePageImage(work_, page));
    }

    seal::test::TempDir temp_;
    // work_ is built from temp_, and made_ creates that folder. Both rely on members being
    // initialized in declaration order, so temp_ must stay first.
    std::string work_ = temp_.folder() + "Temp/";
    bool made_ = fs::create_directories(work_);
};

TEST_F(PdfSampleTest, ASecondSampleRemovesEveryPageOfTheFirstBeforeWritingItsOwn) {
    EXPECT_EQ(writePages(3), (std::vector<std::string>{"1/3", "2/3", "3/3"}));
    for (int page = 1; page <= 3; ++page) {
        EXPECT_TRUE(pageFilesExist(page)) << page;
    }
    // Page 4 was never written, which confirms the check can fail and that only three page pairs
    // exist.
    EXPECT_FALSE(pageFilesExist(4));

    EXPECT_EQ(writePages(2), (std::vector<std::string>{"1/2", "2/2"}));
    EXPECT_TRUE(pageFilesExist(1));
    EXPECT_TRUE(pageFilesExist(2));
    EXPECT_FALSE(fs::exists(SamplePagePdf(work_, 3)));
    EXPECT_FALSE(fs::exists(SamplePageImage(work_, 3)));
    // Each page file is the new sample's page.
    PdfSample second;
    // Opening the extracted page file on its own shows it holds one page, and that page carries
    // the second sample's Page2 word.
    ASSERT_TRUE(second.open(SamplePagePdf(work_, 2)));
    EXPECT_EQ(second.pageCount(), 1);
    EXPECT_NE(find(second.words(1), "Page2"), nullptr);
}

TEST_F(PdfSampleTest, RemovalStopsAtTheFirstMissingNumberOfEachSeries) {
    // pdfPage3 and Image2 are left missing on purpose. Removal counts up from 1 and stops at the
    // first gap, so pdfPage4.pdf and Image3.png survive.
    for (const auto& name : {"pdfPage1.pdf", "pdfPage2.pdf", "pdfPage4.pdf", "Image1.png", "Image3.png"}) {
        temp_.write(std::string("Temp/") + name, "x");
    }
    seal::gui::RemoveSamplePages(work_);
    for (const auto& [name, kept] : {std::pair{"pdfPage1.pdf", false}, std::pair{"pdfPage2.pdf", false},
                                     std::pair{"pdfPage4.pdf", true}, std::pair{"Image1.png", false},
                                     std::pair{"Image3.png", true}}) {
        EXPECT_EQ(fs::exists(work_ + name), kept) << name;
    }
}

TEST_F(PdfSampleTest, APageIsDrawnAt128PixelsPerInch) {
    writePages(1);
    const QImage image(QString::fromStdString(SamplePageImage(work_, 1)));
    ASSERT_FALSE(image.isNull());
    // A4 is 595 x 842 points: x 128/72.
    EXPECT_NEAR(image.width(), 1058, 1);
    EXPECT_NEAR(image.height(), 1497, 1);
}

TEST_F(PdfSampleTest, WordsAreInPointsFromTheStoredPagesTopLeftAlsoOnATurnedPage) {
    const auto file = temp_.folder() + "words.pdf";
    seal::test::WriteSamplePdf(file, {{{{"TOTAL", 100, 200}, {"12.50", 300, 200}}, false},
                                      {{{"TOTAL", 100, 200}}, true}});
    PdfSample sample;
    ASSERT_TRUE(sample.open(file));
    ASSERT_EQ(sample.pageCount(), 2);
    for (int page = 1; page <= 2; ++page) {
        const auto words = sample.words(page);
        const auto* total = find(words, "TOTAL");
        ASSERT_NE(total, nullptr) << page;
        // The baseline at y 200 lies inside the word's box, which starts at x 100.
        EXPECT_NEAR(total->x4, 100, 2) << page;
        EXPECT_LT(total->y4, 200) << page;
        EXPECT_GT(total->y1, 195) << page;
        EXPECT_LT(total->x4, total->x3) << page;
        EXPECT_EQ(total->x1, total->x4) << page;
        EXPECT_EQ(total->y1, total->y2) << page;
    }
    EXPECT_NE(find(sample.words(1), "12.50"), nullptr);
    // A page number past the last page gives an empty list.
    EXPECT_TRUE(sample.words(3).empty());

    // The turned page is drawn as landscape.
    ASSERT_TRUE(sample.renderPage(2, temp_.folder() + "turned.png"));
    const QImage turned(QString::fromStdString(temp_.folder() + "turned.png"));
    EXPECT_GT(turned.width(), turned.height());
}

TEST_F(PdfSampleTest, WhatIsNotAReadablePdfOpensNothing) {
    const auto text = temp_.write("note.pdf", "not a PDF");
    PdfSample sample;
    // Neither a file that is not a PDF nor a missing path opens. Afterwards every call reports
    // failure or an empty result, and the page count is 0.
    EXPECT_FALSE(sample.open(text.string()));
    EXPECT_FALSE(sample.open(temp_.folder() + "missing.pdf"));
    EXPECT_EQ(sample.pageCount(), 0);
    EXPECT_FALSE(sample.renderPage(1, temp_.folder() + "x.png"));
    EXPECT_FALSE(sample.extractPage(1, temp_.folder() + "x.pdf"));
    EXPECT_TRUE(sample.words(1).empty());
}

TEST_F(PdfSampleTest, TheWordTableIsWrittenAsCsv) {
    TPdfWord word;
    word.strText = "A \"quoted\" word";
    ASSERT_TRUE(seal::gui::WriteWordTable(work_, {word}));
    const auto csv = seal::test::TempDir::read(seal::gui::SampleWordTable(work_));
    // Embedded quotes are doubled inside a quoted field, and each row ends in CR LF.
    EXPECT_NE(csv.find("\"A \"\"quoted\"\" word\"\r\n"), std::string::npos) << csv;
}

}  // namespace
