/*
 * Reads a sample PDF with poppler for its page count, page images and word boxes, and with qpdf to
 * split out single pages. open must succeed first: it keeps the poppler document and, only then,
 * the file path. Every other call checks pageCount, so with no document open they return false or
 * an empty list. extractPage opens the file again by path_ with qpdf on each call. Words are
 * returned in the stored page's points, and boxes on turned pages are turned back by storedBox.
 */
#include "sealdesk/gui/pdfsample.h"

#include <QImage>
#include <QRectF>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace seal::gui {
namespace {

// A box poppler gives in the page's shown (turned) points, back on the page as
// stored: shownWidth and shownHeight are the turned page's size.
QRectF storedBox(const QRectF& shown, Poppler::Page::Orientation turn, double shownWidth, double shownHeight) {
    switch (turn) {
    case Poppler::Page::Landscape:  // turned a quarter clockwise
        // Example: with shownWidth 800, a shown box of left 100, right 150, top 10 and bottom 20
        // gives the stored corners (10, 650) and (20, 700).
        return QRectF(QPointF(shown.top(), shownWidth - shown.right()),
                      QPointF(shown.bottom(), shownWidth - shown.left()));
    case Poppler::Page::UpsideDown:
        return QRectF(QPointF(shownWidth - shown.right(), shownHeight - shown.bottom()),
                      QPointF(shownWidth - shown.left(), shownHeight - shown.top()));
    case Poppler::Page::Seascape:  // turned a quarter anticlockwise
        return QRectF(QPointF(shownHeight - shown.bottom(), shown.left()),
                      QPointF(shownHeight - shown.top(), shown.right()));
    case Poppler::Page::Portrait:
        // A portrait page falls through and keeps its box unchanged.
        break;
    }
    return shown;
}

station::TPdfWord wordOf(const QString& text, const QRectF& box) {
    station::TPdfWord word;
    word.strText = text.toStdString();
    word.FontSize = station::PointText(box.height());
    // Corners go bottom-left, bottom-right, top-right, top-left, where bottom is the larger y;
    // FontSize is the height of the box as a point text.
    word.x1 = box.left(), word.y1 = box.bottom();
    word.x2 = box.right(), word.y2 = box.bottom();
    word.x3 = box.right(), word.y3 = box.top();
    word.x4 = box.left(), word.y4 = box.top();
    return word;
}

}  // namespace

PdfSample::PdfSample() = default;
PdfSample::~PdfSample() = default;

bool PdfSample::open(const std::string& path) {
    document_ = Poppler::Document::load(QString::fromStdString(path));
    // A locked, password-protected document counts as unreadable and is dropped.
    if (document_ != nullptr && document_->isLocked()) {
        document_.reset();
    }
    // path_ is kept only on success, since extractPage opens the file again by it.
    path_ = document_ != nullptr ? path : std::string();
    return document_ != nullptr;
}

int PdfSample::pageCount() const { return document_ != nullptr ? document_->numPages() : 0; }

bool PdfSample::renderPage(int page, const std::string& pngFile) const {
    if (page < 1 || page > pageCount()) {
        return false;
    }
    const auto shown = document_->page(page - 1);
    if (shown == nullptr) {
        return false;
    }
    // 256 times 0.5 gives 128 pixels per inch in both directions.
    const double dpi = kSampleRenderDpi * kSampleRenderScale;
    const QImage image = shown->renderToImage(dpi, dpi);
    // False when poppler gives no image or when the PNG cannot be saved.
    return !image.isNull() && image.save(QString::fromStdString(pngFile), "PNG");
}

bool PdfSample::extractPage(int page, const std::string& pdfFile) const {
    if (page < 1 || page > pageCount()) {
        return false;
    }
    try {
        QPDF source;
        // qpdf reads the file again from path_; any failure throws and lands in the catch below.
        source.processFile(path_.c_str());
        auto pages = QPDFPageDocumentHelper(source).getAllPages();
        // qpdf's own page list is checked as well, since its page count is not taken from poppler.
        if (page > static_cast<int>(pages.size())) {
            return false;
        }
        QPDF single;
        single.emptyPDF();
        // The page is appended to an otherwise empty PDF, which is then written alone to pdfFile.
        QPDFPageDocumentHelper(single).addPage(pages[static_cast<std::size_t>(page - 1)], false);
        QPDFWriter writer(single, pdfFile.c_str());
        writer.write();
        return true;
    } catch (const std::exception&) {
        return false;  // qpdf could not read the sample or write the page
    }
}

std::vector<station::TPdfWord> PdfSample::words(int page) const {
    std::vector<station::TPdfWord> words;
    if (page < 1 || page > pageCount()) {
        return words;
    }
    const auto shown = document_->page(page - 1);
    if (shown == nullptr) {
        return words;
    }
    const QSizeF size = shown->pageSizeF();
    // Each text box poppler finds becomes one word, in the order textList returns them.
    for (const auto& box : shown->textList()) {
        words.push_back(
            wordOf(box->text(), storedBox(box->boundingBox(), shown->orientation(), size.width(), size.height())));
    }
    return words;
}

}  // namespace seal::gui
