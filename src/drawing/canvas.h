#pragma once

#include <cstdint>
#include <string_view>

namespace drawing {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class TextAlign { Left, Center, Right };

// The dots per inch at which a length in pixels is its nominal size (100 % scale).
inline constexpr int kDefaultDpi = 96;

// A length given in pixels at 100 % scale, at `dpi`, rounded to the nearest pixel.
constexpr int ScaleToDpi(int pixels, int dpi) {
    return (pixels * dpi + kDefaultDpi / 2) / kDefaultDpi;
}

// A surface to draw a window's picture on: each window system gives its own.
class Canvas {
  public:
    virtual ~Canvas() = default;
    // Fills left..right-1, top..bottom-1.
    virtual void FillRect(const Rect& rect, Color color) = 0;
    // A one-pixel line that includes both ends.
    virtual void DrawLine(Point from, Point to, Color color) = 0;
    // One line of text whose top edge is at anchor.y; anchor.x is its left end, middle or right
    // end as `align` says.
    virtual void DrawText(Point anchor, std::u16string_view text, Color color, TextAlign align) = 0;
    virtual int TextHeight() const = 0;
};

}  // namespace drawing
