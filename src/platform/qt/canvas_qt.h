#pragma once

#include <QPainter>

#include "afx/canvas.h"

namespace qtui {

// A canvas over a painter that is active on a widget during its paint request; Qt's backing
// store shows the picture whole once the request is served.
class QtCanvas final : public afx::Canvas {
  public:
    explicit QtCanvas(QPainter& painter) : m_painter(painter) {}

    void FillRect(const afx::Rect& rect, afx::Color color) override;
    void DrawLine(afx::Point from, afx::Point to, afx::Color color) override;
    void DrawText(afx::Point anchor, std::u16string_view text, afx::Color color,
                  afx::TextAlign align) override;
    int TextHeight() const override;

  private:
    QPainter& m_painter;
};

}  // namespace qtui
