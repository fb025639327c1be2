#pragma once

#include <string_view>

namespace qtui {

// The dialog font's base units, in pixels: a dialog unit is a quarter of `x` across and an
// eighth of `y` down.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

// The 52 letters whose average width gives the horizontal base unit.
inline constexpr std::u16string_view kBaseUnitAlphabet =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Base units from the width of kBaseUnitAlphabet and the height of a line, both in the dialog's
// font, rounded as Windows rounds them.
DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int lineHeight);

// A rectangle in dialog units as MapDialogRect converts it: position and size separately,
// each rounded to the nearest pixel.
PixelRect DialogUnitsToPixels(DialogBaseUnits units, int x, int y, int cx, int cy);

}  // namespace qtui
