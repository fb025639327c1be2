#pragma once

#include <windows.h>

#include "drawing/canvas.h"

namespace win32 {

// A canvas on an off-screen bitmap of `size`, filled with `background` first and copied whole
// onto `target` when the canvas goes: the window never shows a half-drawn picture.
class BufferedGdiCanvas final : public drawing::Canvas {
  public:
    BufferedGdiCanvas(HDC target, SIZE size, HFONT font, HBRUSH background);
    ~BufferedGdiCanvas() override;
    BufferedGdiCanvas(const BufferedGdiCanvas&) = delete;
    BufferedGdiCanvas& operator=(const BufferedGdiCanvas&) = delete;

    void FillRect(const drawing::Rect& rect, drawing::Color color) override;
    void DrawLine(drawing::Point from, drawing::Point to, drawing::Color color) override;
    void DrawText(drawing::Point anchor, std::u16string_view text, drawing::Color color,
                  drawing::TextAlign align) override;
    int TextHeight() const override { return textHeight_; }

  private:
    HDC target_;
    SIZE size_;
    HDC memory_;
    HBITMAP bitmap_;
    HGDIOBJ previousBitmap_;
    HGDIOBJ previousFont_ = nullptr;
    HGDIOBJ previousPen_;
    int textHeight_ = 0;
};

}  // namespace win32
