#include "platform/qt/canvas_qt.h"

#include <QFontMetrics>

namespace qtui {
namespace {

QColor ToQColor(afx::Color color) {
    return QColor(color.red, color.green, color.blue);
}

}  // namespace

void QtCanvas::FillRect(const afx::Rect& rect, afx::Color color) {
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
}

void QtCanvas::DrawLine(afx::Point from, afx::Point to, afx::Color color) {
    m_painter.setPen(ToQColor(color));
    m_painter.drawLine(from.x, from.y, to.x, to.y);
}

void QtCanvas::DrawText(afx::Point anchor, std::u16string_view text, afx::Color color,
                        afx::TextAlign align) {
    const QString string = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(m_painter.font());
    const int width = metrics.horizontalAdvance(string);
    const int x = align == afx::TextAlign::Left     ? anchor.x
                  : align == afx::TextAlign::Center ? anchor.x - width / 2
                                                    : anchor.x - width;
    m_painter.setPen(ToQColor(color));
    m_painter.drawText(x, anchor.y + metrics.ascent(), string);
}

int QtCanvas::TextHeight() const {
    return QFontMetrics(m_painter.font()).height();
}

}  // namespace qtui
