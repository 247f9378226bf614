#pragma once

// The sample's working files in the station's Temp folder: a PDF and a PNG
// image per page (pdfPage<n>.pdf, Image<n>.png) and the shown page's word
// table (pdfText.txt). A new sample clears the previous one's pages first.

#include <functional>
#include <string>
#include <vector>

#include "sealdesk/core/pdfwords.h"
#include "sealdesk/gui/pdfsample.h"

namespace seal::gui {

// temp ends with "/"; pages count from 1.
std::string SamplePagePdf(const std::string& temp, int page);
std::string SamplePageImage(const std::string& temp, int page);
std::string SampleWordTable(const std::string& temp);

// Removes pdfPage1.pdf, pdfPage2.pdf, ... up to the first number that has no
// such file, and the same for Image1.png, Image2.png, ...
void RemoveSamplePages(const std::string& temp);

// Draws and extracts every page of the open sample, telling progress(page,
// count) before each. The number of pages whose image and PDF were both made.
int WriteSamplePages(const PdfSample& sample, const std::string& temp,
                     const std::function<void(int page, int count)>& progress);

// pdfText.txt: the words as WordTableCsv writes them. False when it cannot be written.
bool WriteWordTable(const std::string& temp, const std::vector<station::TPdfWord>& words);

}  // namespace seal::gui
