/*
 * Converts font measurements into base units and dialog units into pixels, with integer rounding.
 */
#include "platform/qt/dialog_units.h"

#include <cstdint>

namespace qtui {
namespace {

// MulDiv: a * b / c rounded half away from zero.
int MultiplyDivide(int a, int b, int c) {
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int lineHeight) {
    // Averages the 52 letters, rounding to the nearest pixel: a width of 390 gives 390 / 26 = 15,
    // then (15 + 1) / 2 = 8.
    return {(alphabetWidth / 26 + 1) / 2, lineHeight};
}

PixelRect DialogUnitsToPixels(DialogBaseUnits units, int x, int y, int cx, int cy) {
    return {MultiplyDivide(x, units.x, 4), MultiplyDivide(y, units.y, 8),
            MultiplyDivide(cx, units.x, 4), MultiplyDivide(cy, units.y, 8)};
}

}  // namespace qtui
