#pragma once

// The words of a sample PDF page and the areas drawn over its image: how a
// pointer position on the page image becomes PDF points, which words lie
// inside a drawn area, and the page's word table as the CSV file the rules
// page leaves in the Temp folder. Plain values, no PDF library: the rules
// page reads the words through its own PDF facility and decides here.

#include <string>
#include <vector>

namespace seal::station {

// One word of a page, in points with the origin at the page's top left (the
// page as stored, before any /Rotate). Corners: 1 bottom left, 2 bottom
// right, 3 top right, 4 top left. Texts are UTF-8.
struct TPdfWord {
    std::string FontName;
    std::string Color;
    std::string FontSize;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, x4 = 0, y4 = 0;
    std::string strText;
};

// 1 when the page image is at least as tall as it is wide, else 2.
enum class TPageOrientation { Portrait = 1, Landscape = 2 };
TPageOrientation OrientationOf(int imageWidth, int imageHeight);

struct TPdfPoint {
    double x = 0;
    double y = 0;
};

// The page images are drawn at 128 pixels per inch, so a pixel is 0.5624
// point (kept at the figure rules were always stored with, not 0.5625). On a
// landscape image the x value counts from the right edge: the image shows the
// stored page turned a quarter clockwise.
inline constexpr double kPointsPerPixel = 0.5624;
TPdfPoint PixelToPoint(int x, int y, int imageWidth, TPageOrientation orientation);

// A number as the rules store it: up to four decimals, no trailing zeros ("56.24", "12").
std::string PointText(double value);
// "x/y", as SignPosition holds it.
std::string PositionText(TPdfPoint point);

// A drawn area, ordered so that x1 <= x2 and y2 <= y1.
struct TPdfArea {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
TPdfArea AreaBetween(TPdfPoint press, TPdfPoint release);
// "x1/y1/x2/y2", as KeyPos and KeyDataPos hold it.
std::string AreaText(const TPdfArea& area);

// Whether the word lies inside the area (strict comparisons: a word touching
// an edge is outside). On a landscape page the area's x runs along the
// stored page's y and its y along the page's x.
bool WordInside(const TPdfWord& word, const TPdfArea& area, TPageOrientation orientation);
// The texts of the words inside the area, in page order, joined by one space;
// empty when none is inside.
std::string TextInside(const std::vector<TPdfWord>& words, const TPdfArea& area, TPageOrientation orientation);

// The word table as CSV: a header line of the column names, then a line per
// word; texts always in double quotes (a quote inside doubled), numbers as
// PointText writes them; lines end with CR LF.
std::string WordTableCsv(const std::vector<TPdfWord>& words);

}  // namespace seal::station
