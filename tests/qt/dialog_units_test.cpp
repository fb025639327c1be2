// Dialog units to pixels as Windows converts them: the base units from the font's letters and
// line height, and each coordinate rounded to the nearest pixel on its own.
#include <gtest/gtest.h>

#include "platform/qt/dialog_units.h"

namespace {

using qtui::BaseUnitsFromFont;
using qtui::DialogBaseUnits;
using qtui::DialogUnitsToPixels;
using qtui::PixelRect;

TEST(DialogUnitsTest, BaseUnitsAreTheRoundedAverageLetterWidthAndTheLineHeight) {
    struct Case {
        int alphabetWidth;
        int lineHeight;
        int expectedX;
    };
    for (const Case& c :
         {Case{312, 13, 6}, Case{325, 13, 6}, Case{337, 15, 6}, Case{338, 16, 7}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.alphabetWidth);
        const DialogBaseUnits units = BaseUnitsFromFont(c.alphabetWidth, c.lineHeight);
        EXPECT_EQ(units.x, c.expectedX);
        EXPECT_EQ(units.y, c.lineHeight);
    }
}

TEST(DialogUnitsTest, EachCoordinateIsScaledAndRoundedOnItsOwn) {
    struct Case {
        DialogBaseUnits units;
        int x, y, cx, cy;
        PixelRect expected;
    };
    const Case cases[] = {
        // "終了" at 6 x 13: 194 * 13 / 8 = 315.25 and 14 * 13 / 8 = 22.75.
        {{6, 13}, 186, 194, 50, 14, {279, 315, 75, 23}},
        // Halves round away from zero: 1.5, 6.5, 4.5, 0.5.
        {{6, 13}, 1, 4, 3, 0, {2, 7, 5, 0}},
        {{7, 16}, 15, 9, 113, 53, {26, 18, 198, 106}},
        {{6, 13}, -1, -4, 0, 0, {-2, -7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.cx << "x" << c.cy);
        const PixelRect rect = DialogUnitsToPixels(c.units, c.x, c.y, c.cx, c.cy);
        EXPECT_EQ(rect.x, c.expected.x);
        EXPECT_EQ(rect.y, c.expected.y);
        EXPECT_EQ(rect.width, c.expected.width);
        EXPECT_EQ(rect.height, c.expected.height);
    }
}

}  // namespace
