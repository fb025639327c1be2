/*
 * Draws filled rectangles, lines and aligned text with a borrowed QPainter, which has to stay
 * active for as long as the canvas is used.
 */
#include "platform/qt/canvas_qt.h"

#include <QFontMetrics>

namespace qtui {
namespace {

QColor ToQColor(drawing::Color color) {
    return QColor(color.red, color.green, color.blue);
}

}  // namespace

void QtCanvas::FillRect(const drawing::Rect& rect, drawing::Color color) {
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
}

void QtCanvas::DrawLine(drawing::Point from, drawing::Point to, drawing::Color color) {
    m_painter.setPen(ToQColor(color));
    m_painter.drawLine(from.x, from.y, to.x, to.y);
}

void QtCanvas::DrawText(drawing::Point anchor, std::u16string_view text, drawing::Color color,
                        drawing::TextAlign align) {
    const QString string = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(m_painter.font());
    const int width = metrics.horizontalAdvance(string);
    const int x = align == drawing::TextAlign::Left     ? anchor.x
                  : align == drawing::TextAlign::Center ? anchor.x - width / 2
                                                        : anchor.x - width;
    m_painter.setPen(ToQColor(color));
    // Qt places text by its baseline, while the anchor is the top of the line, so the ascent is
    // added: with an ascent of 12, an anchor at y 20 puts the baseline at 32.
    m_painter.drawText(x, anchor.y + metrics.ascent(), string);
}

int QtCanvas::TextHeight() const {
    return QFontMetrics(m_painter.font()).height();
}

}  // namespace qtui
