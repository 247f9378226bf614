#pragma once

// A sample PDF as the PDF rules page reads it: its pages counted, a page
// drawn as a PNG image, a page saved as its own PDF, and a page's words with
// their corners. No widgets: poppler draws and reads, qpdf splits.

#include <memory>
#include <string>
#include <vector>

#include "sealdesk/core/pdfwords.h"

namespace Poppler {
class Document;
}

namespace seal::gui {

// The page images are drawn at 256 pixels per inch scaled by 0.5: 128 pixels
// per inch, which makes a pixel the 0.5624 point of PixelToPoint.
inline constexpr double kSampleRenderDpi = 256.0;
inline constexpr double kSampleRenderScale = 0.5;

class PdfSample {
public:
    PdfSample();
    ~PdfSample();
    PdfSample(const PdfSample&) = delete;
    PdfSample& operator=(const PdfSample&) = delete;

    // False, leaving no sample open, when the file is not a PDF that can be read.
    bool open(const std::string& path);
    // 0 when no sample is open.
    int pageCount() const;
    // Pages count from 1; each call is false for a page the sample lacks or a file that cannot be written.
    bool renderPage(int page, const std::string& pngFile) const;
    bool extractPage(int page, const std::string& pdfFile) const;
    // The page's words in reading order, in points from the stored page's top
    // left (a turned page's words are turned back), texts in UTF-8; FontSize
    // is the height of the word's box, FontName and Color stay empty.
    std::vector<station::TPdfWord> words(int page) const;

private:
    std::string path_;
    std::unique_ptr<Poppler::Document> document_;
};

}  // namespace seal::gui
