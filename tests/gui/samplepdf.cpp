/*
 * Writes test PDFs in two passes: Qt draws each page's words on borderless A4 pages into a side
 * file named after the path plus ".drawn", then qpdf reopens that file, sets a quarter-turn
 * rotation on each page marked turned, writes the result to the path and deletes the side file.
 * The numbered variant only builds single-word pages and hands them to the first.
 */
#include "tests/gui/samplepdf.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <stdexcept>

namespace seal::test {

void WriteSamplePdf(const std::string& path, const std::vector<SamplePage>& pages) {
    const std::string drawn = path + ".drawn";
    {
        // The writer and painter live in this inner scope so the drawn file is finished and closed
        // before qpdf reads it.
        QPdfWriter writer(QString::fromStdString(drawn));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setResolution(72);  // painter units are points
        QPainter painter(&writer);
        if (!painter.isActive()) {
            throw std::runtime_error("cannot write " + drawn);
        }
        painter.setFont(QFont("DejaVu Sans", 14));
        for (std::size_t n = 0; n < pages.size(); ++n) {
            if (n > 0) {
                writer.newPage();
            }
            for (const auto& word : pages[n].words) {
                painter.drawText(QPointF(word.x, word.y), word.text);
            }
        }
    }
    QPDF pdf;
    pdf.processFile(drawn.c_str());
    auto written = QPDFPageDocumentHelper(pdf).getAllPages();
    // Bounded by both counts, so a page list longer than what was written cannot index past the
    // read pages.
    for (std::size_t n = 0; n < pages.size() && n < written.size(); ++n) {
        if (pages[n].turned) {
            // Not relative: the page's rotation is set to 90 rather than added to any it already
            // has.
            written[n].rotatePage(90, false);
        }
    }
    QPDFWriter(pdf, path.c_str()).write();
    std::filesystem::remove(drawn);
}

void WriteNumberedSamplePdf(const std::string& path, int count) {
    std::vector<SamplePage> pages;
    for (int n = 1; n <= count; ++n) {
        pages.push_back({{{QString("Page%1").arg(n), 100, 100}}, false});
    }
    WriteSamplePdf(path, pages);
}

}  // namespace seal::test
