#pragma once

#include <QPainter>

#include "drawing/canvas.h"

namespace qtui {

// A canvas over a painter that is active on a widget during its paint request; Qt's backing
// store shows the picture whole once the request is served.
class QtCanvas final : public drawing::Canvas {
  public:
    explicit QtCanvas(QPainter& painter) : m_painter(painter) {}

    void FillRect(const drawing::Rect& rect, drawing::Color color) override;
    void DrawLine(drawing::Point from, drawing::Point to, drawing::Color color) override;
    void DrawText(drawing::Point anchor, std::u16string_view text, drawing::Color color,
                  drawing::TextAlign align) override;
    int TextHeight() const override;

  private:
    QPainter& m_painter;
};

}  // namespace qtui
