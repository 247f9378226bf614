/*
 * Names, writes and clears a PDF sample's working files in the Temp folder. The path builders are
 * shared: RemoveSamplePages walks each numbered series from 1 under these names, WriteSamplePages
 * renders and extracts every page to them, and WriteWordTable writes the word table as CSV.
 */
#include "sealdesk/gui/samplefiles.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace seal::gui {
namespace {

void removeSeries(const std::string& temp, std::string (*name)(const std::string&, int)) {
    std::error_code error;
    // remove returns false both for a missing file and on an error, which goes into error and is
    // not thrown. The loop therefore stops at the first gap: with Image1 and Image3 present but no
    // Image2, Image3 stays.
    for (int page = 1; std::filesystem::remove(name(temp, page), error); ++page) {
    }
}

}  // namespace

std::string SamplePagePdf(const std::string& temp, int page) {
    return temp + "pdfPage" + std::to_string(page) + ".pdf";
}

std::string SamplePageImage(const std::string& temp, int page) {
    return temp + "Image" + std::to_string(page) + ".png";
}

std::string SampleWordTable(const std::string& temp) { return temp + "pdfText.txt"; }

void RemoveSamplePages(const std::string& temp) {
    removeSeries(temp, SamplePagePdf);
    removeSeries(temp, SamplePageImage);
}

int WriteSamplePages(const PdfSample& sample, const std::string& temp,
                     const std::function<void(int page, int count)>& progress) {
    const int count = sample.pageCount();
    int written = 0;
    for (int page = 1; page <= count; ++page) {
        if (progress) {
            progress(page, count);
        }
        const bool image = sample.renderPage(page, SamplePageImage(temp, page));
        const bool pdf = sample.extractPage(page, SamplePagePdf(temp, page));
        // A page counts only when both files were made. Both calls run for every page, so a failed
        // image still gets its PDF attempted.
        written += image && pdf ? 1 : 0;
    }
    return written;
}

bool WriteWordTable(const std::string& temp, const std::vector<station::TPdfWord>& words) {
    return writeFileReplacing(SampleWordTable(temp), station::WordTableCsv(words));
}

}  // namespace seal::gui
