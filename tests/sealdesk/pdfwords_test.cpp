/*
 * Checks the page geometry helpers and the word table writer. Pixels pressed on a page image
 * become PDF points, and a dragged area gets ordered corners. A word's box counts as inside an
 * area only when it lies strictly within it, on portrait or landscape pages, and the text inside
 * joins the words found there. The local word() helper builds each TPdfWord from a plain box, so
 * each case names only its text and edges. The orientation comes from OrientationOf and is passed
 * to both PixelToPoint and WordInside, so the same area covers different page ranges on a turned
 * page.
 */
#include "sealdesk/core/pdfwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using seal::station::AreaBetween;
using seal::station::TPageOrientation;
using seal::station::TPdfArea;
using seal::station::TPdfWord;

constexpr auto kPortrait = TPageOrientation::Portrait;
constexpr auto kLandscape = TPageOrientation::Landscape;

// A word whose box runs from (left, top) to (right, bottom), corners as a page's text gives them.
TPdfWord word(const std::string& text, double left, double top, double right, double bottom) {
    TPdfWord w;
    w.strText = text;
    // Corners 1 and 2 lie on the bottom edge and corners 3 and 4 on the top, going left, right,
    // right, left. For example, word("x", 1.5, 2, 3, 4.25) gives x1..y4 = 1.5, 4.25, 3, 4.25, 3,
    // 2, 1.5, 2, the order the CSV test expects.
    w.x1 = left, w.y1 = bottom, w.x2 = right, w.y2 = bottom;
    w.x3 = right, w.y3 = top, w.x4 = left, w.y4 = top;
    return w;
}

TEST(PdfPointTest, PixelsBecomePointsFromTheLeftOrFromTheRightOfALandscapeImage) {
    struct Case {
        int x, y, width, height;
        const char* position;
    };
    // Each pixel is scaled by 0.5624. On a landscape image the first coordinate is counted from
    // the right edge, so x equal to the width gives 0. On a portrait or square image both
    // coordinates come straight from the pixel.
    const Case cases[] = {
        {100, 200, 600, 800, "56.24/112.48"},  // portrait
        {100, 200, 800, 800, "56.24/112.48"},  // square counts as portrait
        {0, 0, 600, 800, "0/0"},
        {100, 200, 800, 600, "393.68/112.48"},  // landscape: (800 - 100) x 0.5624
        {800, 1, 800, 600, "0/0.5624"},
    };
    for (const auto& c : cases) {
        const auto orientation = seal::station::OrientationOf(c.width, c.height);
        // PixelToPoint gets the width but not the height; the height matters only through the
        // orientation worked out from both.
        EXPECT_EQ(seal::station::PositionText(seal::station::PixelToPoint(c.x, c.y, c.width, orientation)),
                  c.position)
            << c.x << "," << c.y << " on " << c.width << "x" << c.height;
    }
    // 800 wide by 600 high is landscape, which the fourth and fifth cases depend on.
    EXPECT_EQ(seal::station::OrientationOf(800, 600), kLandscape);
}

TEST(PdfPointTest, NumbersKeepFourDecimalsWithoutTrailingZeros) {
    // Values are rounded to four places before trailing zeros are dropped: 72.456789 becomes
    // 72.4568, and -0.00001 rounds to zero and prints without a minus sign.
    EXPECT_EQ(seal::station::PointText(12.0), "12");
    EXPECT_EQ(seal::station::PointText(0.5624), "0.5624");
    EXPECT_EQ(seal::station::PointText(72.456789), "72.4568");
    EXPECT_EQ(seal::station::PointText(-0.00001), "0");
}

TEST(PdfAreaTest, TheCornersAreOrderedWhicheverWayTheAreaWasDrawn) {
    // The fields read left, top, right, bottom, with top holding the larger y: points (10,20) and
    // (30,50) make 10/50/30/20.
    const TPdfArea expected{10, 50, 30, 20};
    // The three drags are down-right, its reverse, and the other diagonal, and all three must give
    // the same area.
    for (const auto& [press, release] : {std::pair{seal::station::TPdfPoint{10, 20}, seal::station::TPdfPoint{30, 50}},
                                         std::pair{seal::station::TPdfPoint{30, 50}, seal::station::TPdfPoint{10, 20}},
                                         std::pair{seal::station::TPdfPoint{10, 50}, seal::station::TPdfPoint{30, 20}}}) {
        // Areas are compared through their text form.
        EXPECT_EQ(seal::station::AreaText(AreaBetween(press, release)), seal::station::AreaText(expected));
    }
    EXPECT_EQ(seal::station::AreaText(expected), "10/50/30/20");
}

TEST(PdfAreaTest, AWordIsInsideOnlyWhenNoEdgeTouchesTheArea) {
    const TPdfArea area{100, 200, 300, 100};  // x 100..300, y 100..200
    struct Case {
        TPdfWord w;
        bool inside;
    };
    // Only the first word keeps every edge strictly between the area's limits. A word that shares
    // one edge value, reaches across the area or lies below it is out.
    const Case cases[] = {
        {word("in", 110, 120, 290, 190), true},
        {word("leftEdge", 100, 120, 290, 190), false},
        {word("rightEdge", 110, 120, 300, 190), false},
        {word("topEdge", 110, 100, 290, 190), false},
        {word("bottomEdge", 110, 120, 290, 200), false},
        {word("across", 50, 120, 350, 190), false},
        {word("below", 110, 250, 290, 260), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(seal::station::WordInside(c.w, area, kPortrait), c.inside) << c.w.strText;
    }
}

TEST(PdfAreaTest, OnALandscapePageTheAreasXRunsAlongThePagesY) {
    // The area drawn on the turned image: its x over the stored page's y (100..300), its y over the page's x (100..200).
    const TPdfArea area{100, 200, 300, 100};
    // In landscape the word's x of 110..190 is checked against the area's y of 100..200, and its y
    // of 120..290 against the area's x of 100..300, so it lies inside. Read as portrait, its y of
    // 120..290 runs past 200.
    EXPECT_TRUE(seal::station::WordInside(word("in", 110, 120, 190, 290), area, kLandscape));
    EXPECT_FALSE(seal::station::WordInside(word("in", 110, 120, 190, 290), area, kPortrait));
    // Each of these words starts 10 points past one limit: wide's x of 90 falls below the area's y
    // floor of 100, and high's y of 90 falls below its x floor of 100.
    EXPECT_FALSE(seal::station::WordInside(word("wide", 90, 120, 190, 290), area, kLandscape));
    EXPECT_FALSE(seal::station::WordInside(word("high", 110, 90, 190, 290), area, kLandscape));
}

TEST(PdfAreaTest, TheTextInsideJoinsTheWordsInPageOrderAndAnEmptyPressFindsNone) {
    const std::vector<TPdfWord> words{word("TOTAL", 110, 120, 150, 140), word("outside", 400, 120, 450, 140),
                                      word("\"12,50\"", 160, 120, 190, 140)};
    // The word at x 400 lies beyond the area's right edge of 300. The other two are joined by one
    // space in the order given, which here is also left to right, and their quotes are kept.
    EXPECT_EQ(seal::station::TextInside(words, {100, 200, 300, 100}, kPortrait), "TOTAL \"12,50\"");
    // A press and release on the same pixel give 230 x 0.5624 = 129.352 points on both axes, an
    // area with no width or height, so no word can lie strictly inside it.
    const auto point = seal::station::PixelToPoint(230, 230, 600, kPortrait);
    EXPECT_EQ(seal::station::TextInside(words, AreaBetween(point, point), kPortrait), "");
}

TEST(PdfWordTableTest, TextsAreQuotedWithTheirQuotesDoubled) {
    auto w = word("say \"hi\", twice", 1.5, 2, 3, 4.25);
    w.FontName = "Sans";
    w.FontSize = "12";
    // The text columns are quoted, the empty Color included, and inner quotes are doubled.
    // Coordinates go unquoted in PointText's form, and each row, the header too, ends in CRLF.
    EXPECT_EQ(seal::station::WordTableCsv({w}),
              "FontName,Color,FontSize,x1,y1,x2,y2,x3,y3,x4,y4,strText\r\n"
              "\"Sans\",\"\",\"12\",1.5,4.25,3,4.25,3,2,1.5,2,\"say \"\"hi\"\", twice\"\r\n");
    // An empty list still gives the header line.
    EXPECT_EQ(seal::station::WordTableCsv({}), "FontName,Color,FontSize,x1,y1,x2,y2,x3,y3,x4,y4,strText\r\n");
}

}  // namespace
