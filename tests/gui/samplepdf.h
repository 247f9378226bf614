#pragma once

// Sample PDFs made by the tests themselves: A4 pages with words at known
// places, a page optionally turned a quarter clockwise (/Rotate 90) so that
// it shows as landscape.

#include <QString>

#include <string>
#include <vector>

namespace seal::test {

struct SampleWord {
    QString text;
    double x = 0;  // left end of the baseline, in points from the page's top left
    double y = 0;
};

struct SamplePage {
    std::vector<SampleWord> words;
    bool turned = false;
};

// Needs a running QGuiApplication (fonts). Throws std::runtime_error when it cannot write.
void WriteSamplePdf(const std::string& path, const std::vector<SamplePage>& pages);

// A sample of count pages, page n holding the word "Page<n>".
void WriteNumberedSamplePdf(const std::string& path, int count);

}  // namespace seal::test
