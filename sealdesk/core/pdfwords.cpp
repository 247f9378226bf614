/*
 * Converts image pixels to PDF points and formats points as short text. It selects the words that
 * lie inside a dragged area and writes the word table as CSV. PixelToPoint and AreaBetween produce
 * the area that AreaText prints and WordInside tests against each word's four corners.
 */
#include "sealdesk/core/pdfwords.h"

#include <array>
#include <cstdio>

namespace seal::station {
namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        // A quote is doubled, CSV style: a"b becomes "a""b".
        if (c == '"') {
            out += '"';
        }
    }
    return out + '"';
}

}  // namespace

TPageOrientation OrientationOf(int imageWidth, int imageHeight) {
    // A square image counts as portrait.
    return imageHeight >= imageWidth ? TPageOrientation::Portrait : TPageOrientation::Landscape;
}

TPdfPoint PixelToPoint(int x, int y, int imageWidth, TPageOrientation orientation) {
    // In landscape, x is measured from the right edge: x 100 in a 1000-wide image becomes 900
    // before scaling.
    const int across = orientation == TPageOrientation::Landscape ? imageWidth - x : x;
    return {across * kPointsPerPixel, y * kPointsPerPixel};
}

std::string PointText(double value) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.4f", value);
    std::string text = buffer.data();
    // Trailing zeros are cut from the four-decimal text. 12.5000 becomes 12.5, 3.0000 becomes 3
    // once the dot is dropped, and -0.0000 ends as "0".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

std::string PositionText(TPdfPoint point) { return PointText(point.x) + "/" + PointText(point.y); }

TPdfArea AreaBetween(TPdfPoint press, TPdfPoint release) {
    TPdfArea area{press.x, press.y, release.x, release.y};
    if (area.x1 > area.x2) {
        std::swap(area.x1, area.x2);
    }
    // The area ends with x1 left of x2 and with y1 holding the larger y value.
    if (area.y2 > area.y1) {
        std::swap(area.y1, area.y2);
    }
    return area;
}

std::string AreaText(const TPdfArea& area) {
    return PointText(area.x1) + "/" + PointText(area.y1) + "/" + PointText(area.x2) + "/" + PointText(area.y2);
}

bool WordInside(const TPdfWord& w, const TPdfArea& a, TPageOrientation orientation) {
    if (orientation == TPageOrientation::Portrait) {
        return w.x1 > a.x1 && w.y1 < a.y1 && w.x2 < a.x2 && w.y2 < a.y1 && w.x4 > a.x1 && w.y4 > a.y2 &&
               w.x3 < a.x2 && w.y3 > a.y2;
    }
    // In landscape the word's coordinates are compared with the area's, with x and y exchanged.
    return w.x4 > a.y2 && w.y4 < a.x2 && w.x3 < a.y1 && w.y3 < a.x2 && w.x2 > a.y2 && w.y2 > a.x1 && w.x4 < a.y1 &&
           w.y4 > a.x1;
}

std::string TextInside(const std::vector<TPdfWord>& words, const TPdfArea& area, TPageOrientation orientation) {
    std::string text;
    for (const auto& word : words) {
        if (WordInside(word, area, orientation)) {
            // Matching words are joined by single spaces in the order of the words vector.
            text += (text.empty() ? "" : " ") + word.strText;
        }
    }
    return text;
}

std::string WordTableCsv(const std::vector<TPdfWord>& words) {
    std::string csv = "FontName,Color,FontSize,x1,y1,x2,y2,x3,y3,x4,y4,strText\r\n";
    for (const auto& w : words) {
        csv += quoted(w.FontName) + "," + quoted(w.Color) + "," + quoted(w.FontSize);
        for (const double value : {w.x1, w.y1, w.x2, w.y2, w.x3, w.y3, w.x4, w.y4}) {
            csv += "," + PointText(value);
        }
        csv += "," + quoted(w.strText) + "\r\n";
    }
    return csv;
}

}  // namespace seal::station
