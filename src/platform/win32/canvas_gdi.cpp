/*
 * Draws into an off-screen bitmap and copies it to the target in one step when the canvas is
 * destroyed, so the target never shows a half-drawn picture. The constructor keeps the objects it
 * replaces in the memory context, and the destructor selects them back before deleting its own.
 * The target context must therefore still be valid when the canvas ends.
 */
#include "platform/win32/canvas_gdi.h"

#include <string>

namespace win32 {
namespace {

COLORREF ToColorRef(drawing::Color color) {
    return RGB(color.red, color.green, color.blue);
}

}  // namespace

BufferedGdiCanvas::BufferedGdiCanvas(HDC target, SIZE size, HFONT font, HBRUSH background)
    : target_(target),
      size_(size),
      memory_(CreateCompatibleDC(target)),
      bitmap_(CreateCompatibleBitmap(target, size.cx, size.cy)),
      previousBitmap_(SelectObject(memory_, bitmap_)),
      previousPen_(SelectObject(memory_, GetStockObject(DC_PEN))) {
    const RECT all{0, 0, size.cx, size.cy};
    ::FillRect(memory_, &all, background);
    if (font != nullptr) {
        previousFont_ = SelectObject(memory_, font);
    }
    SetBkMode(memory_, TRANSPARENT);
    TEXTMETRICW metrics{};
    // Measured after the font is selected, so the height is that of the font the text is drawn in.
    GetTextMetricsW(memory_, &metrics);
    textHeight_ = metrics.tmHeight;
}

BufferedGdiCanvas::~BufferedGdiCanvas() {
    // Has to come first, while the bitmap is still selected into the memory context.
    BitBlt(target_, 0, 0, size_.cx, size_.cy, memory_, 0, 0, SRCCOPY);
    if (previousFont_ != nullptr) {
        SelectObject(memory_, previousFont_);
    }
    SelectObject(memory_, previousPen_);
    // GDI does not delete a bitmap that is still selected into a context.
    SelectObject(memory_, previousBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
}

void BufferedGdiCanvas::FillRect(const drawing::Rect& rect, drawing::Color color) {
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // The stock DC brush takes this colour, so no brush has to be created and deleted for each
    // fill.
    SetDCBrushColor(memory_, ToColorRef(color));
    ::FillRect(memory_, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void BufferedGdiCanvas::DrawLine(drawing::Point from, drawing::Point to, drawing::Color color) {
    SetDCPenColor(memory_, ToColorRef(color));
    MoveToEx(memory_, from.x, from.y, nullptr);
    LineTo(memory_, to.x, to.y);
    SetPixel(memory_, to.x, to.y, ToColorRef(color));  // LineTo leaves out the last pixel
}

void BufferedGdiCanvas::DrawText(drawing::Point anchor, std::u16string_view text,
                                 drawing::Color color, drawing::TextAlign align) {
    const UINT horizontal = align == drawing::TextAlign::Left     ? TA_LEFT
                            : align == drawing::TextAlign::Center ? TA_CENTER
                                                                  : TA_RIGHT;
    // Set on each call, so no alignment carries over; `anchor` is the top left, top centre or top
    // right of the text.
    SetTextAlign(memory_, TA_TOP | horizontal | TA_NOUPDATECP);
    SetTextColor(memory_, ToColorRef(color));
    const std::wstring wide(text.begin(), text.end());
    TextOutW(memory_, anchor.x, anchor.y, wide.c_str(), static_cast<int>(wide.size()));
}

}  // namespace win32
