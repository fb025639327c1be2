#include "trend/trend_painter.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"
#include "text/volts.h"
#include "trend/axis_ticks.h"

namespace trend {
namespace {

constexpr drawing::Color kBackground{255, 255, 255};
constexpr drawing::Color kGrid{224, 224, 224};
constexpr drawing::Color kAxis{96, 96, 96};
constexpr drawing::Color kLabel{0, 0, 0};
constexpr drawing::Color kTrace{0, 90, 200};
constexpr drawing::Color kPausedLabel{200, 40, 40};

// Lengths at 100 % scale, in pixels.
constexpr int kSideMargin = 48;  // room for axis labels left and right
constexpr int kPadding = 4;
constexpr int kLabelGap = 2;  // between a volts tick and its label
constexpr int kLineWidth = 1;
constexpr int kMaxValueTicks = 6;
constexpr int kMaxTimeTicks = 7;

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string Fixed(double value, int decimals) {
    return Ascii(text::FixedDecimal(value, decimals));
}

std::u16string Short(double value) {
    return Ascii(text::ShortDecimal(value));
}

// The picture's lengths at the window's scale, so that its labels keep their room as the font
// grows with it.
struct Spacing {
    explicit Spacing(int dpi)
        : sideMargin(drawing::ScaleToDpi(kSideMargin, dpi)),
          padding(drawing::ScaleToDpi(kPadding, dpi)),
          labelGap(drawing::ScaleToDpi(kLabelGap, dpi)),
          lineWidth(std::max(1, drawing::ScaleToDpi(kLineWidth, dpi))) {}

    int sideMargin;
    int padding;
    int labelGap;
    int lineWidth;
};

drawing::Rect PlotArea(const drawing::Rect& area, int textHeight, const Spacing& spacing) {
    return {area.left + spacing.sideMargin, area.top + textHeight + 2 * spacing.padding,
            area.right - spacing.sideMargin, area.bottom - textHeight - 2 * spacing.padding};
}

// Every line of the picture is horizontal or vertical: one pixel wide it is a line, wider it is
// the box that a square pen of that width covers, both ends included.
void Stroke(drawing::Canvas& canvas, drawing::Point from, drawing::Point to, drawing::Color color,
            int width) {
    if (width <= 1) {
        canvas.DrawLine(from, to, color);
        return;
    }
    const int before = (width - 1) / 2;
    const int after = width / 2;
    canvas.FillRect({std::min(from.x, to.x) - before, std::min(from.y, to.y) - before,
                     std::max(from.x, to.x) + after + 1, std::max(from.y, to.y) + after + 1},
                    color);
}

// The pixel row of a raw value: `range.low` on the bottom line, `range.high` on the top one.
// The span is taken in double: the board may send values whose difference overflows 32 bits.
int RowOf(double raw, const RawAxisRange& range, const drawing::Rect& plot) {
    const double span = static_cast<double>(range.high) - static_cast<double>(range.low);
    const double fraction = std::clamp((raw - range.low) / span, 0.0, 1.0);
    return plot.bottom - 1 - static_cast<int>(std::lround(fraction * (plot.Height() - 1)));
}

std::u16string StatsLine(const TrendPicture& picture, const WindowStats& stats) {
    std::u16string line = picture.channel.empty() ? u"チャンネルなし" : picture.channel;
    if (stats.count == 0) {
        line += u"  サンプルなし";
    } else {
        line += u"  最新 " + Fixed(stats.latest, 0) + u" (" + Ascii(text::VoltsText(stats.latest)) +
                u" V)";
        line += u"  最小 " + Fixed(stats.min, 0);
        line += u"  最大 " + Fixed(stats.max, 0);
        line += u"  平均 " + Fixed(stats.mean, 1);
    }
    if (picture.paused) {
        line += u"  [一時停止中]";
    }
    return line;
}

void PaintValueAxes(drawing::Canvas& canvas, const drawing::Rect& plot, const RawAxisRange& range,
                    const Spacing& spacing) {
    const int half = canvas.TextHeight() / 2;
    for (double raw : NiceTicks(range.low, range.high, kMaxValueTicks)) {
        const int y = RowOf(raw, range, plot);
        Stroke(canvas, {plot.left, y}, {plot.right - 1, y}, kGrid, spacing.lineWidth);
        canvas.DrawText({plot.left - spacing.padding, y - half}, Fixed(raw, 0), kLabel,
                        drawing::TextAlign::Right);
    }
    const double lowVolts = text::RawToVolts(range.low);
    const double highVolts = text::RawToVolts(range.high);
    for (double volts : NiceTicks(lowVolts, highVolts, kMaxValueTicks)) {
        const int y = RowOf(volts / text::kReferenceVolts * text::kAdcFullScale, range, plot);
        Stroke(canvas, {plot.right, y}, {plot.right + spacing.padding, y}, kAxis,
               spacing.lineWidth);
        canvas.DrawText({plot.right + spacing.padding + spacing.labelGap, y - half},
                        Short(volts) + u" V", kLabel, drawing::TextAlign::Left);
    }
}

void PaintTimeAxis(drawing::Canvas& canvas, const drawing::Rect& plot, const TimeWindow& window,
                   const Spacing& spacing) {
    const double spanSeconds = static_cast<double>(window.spanMs) / 1000.0;
    for (double seconds : NiceTicks(-spanSeconds, 0, kMaxTimeTicks)) {
        const int x = plot.right - 1 -
                      static_cast<int>(std::lround(-seconds / spanSeconds * (plot.Width() - 1)));
        Stroke(canvas, {x, plot.top}, {x, plot.bottom - 1}, kGrid, spacing.lineWidth);
        canvas.DrawText({x, plot.bottom + spacing.padding}, Short(seconds) + u" s", kLabel,
                        drawing::TextAlign::Center);
    }
}

// One vertical stroke per column, stretched to meet the column before it so the trace is joined;
// a column without samples leaves a gap.
void PaintTrace(drawing::Canvas& canvas, const drawing::Rect& plot, const RawAxisRange& range,
                const DecimatedTrace& trace, int lineWidth) {
    for (std::size_t column = 0; column < trace.columns.size(); ++column) {
        const std::optional<ColumnRange>& current = trace.columns[column];
        if (!current) {
            continue;
        }
        int low = current->min;
        int high = current->max;
        if (column > 0 && trace.columns[column - 1]) {
            low = std::min(low, trace.columns[column - 1]->max);
            high = std::max(high, trace.columns[column - 1]->min);
        }
        const int x = plot.left + static_cast<int>(column);
        Stroke(canvas, {x, RowOf(high, range, plot)}, {x, RowOf(low, range, plot)}, kTrace,
               lineWidth);
    }
}

}  // namespace

int TraceColumns(const drawing::Rect& area, int dpi) {
    return std::max(0, area.Width() - 2 * Spacing(dpi).sideMargin);
}

void PaintTrend(drawing::Canvas& canvas, const drawing::Rect& area, const TrendPicture& picture,
                const DecimatedTrace& trace) {
    canvas.FillRect(area, kBackground);
    const Spacing spacing(picture.dpi);
    const int textHeight = canvas.TextHeight();
    canvas.DrawText({area.left + spacing.padding, area.top + spacing.padding},
                    StatsLine(picture, trace.stats), picture.paused ? kPausedLabel : kLabel,
                    drawing::TextAlign::Left);
    const drawing::Rect plot = PlotArea(area, textHeight, spacing);
    if (plot.Width() < 2 || plot.Height() < 2) {
        return;
    }
    const RawAxisRange range = trace.stats.count > 0 ? RawAxisFor(trace.stats.min, trace.stats.max)
                                                     : RawAxisFor(0, text::kAdcFullScale);
    PaintValueAxes(canvas, plot, range, spacing);
    PaintTimeAxis(canvas, plot, picture.window, spacing);
    // The frame grows outwards with its width: the plot's own pixels stay the trace's.
    const int before = (spacing.lineWidth - 1) / 2;
    const int after = spacing.lineWidth / 2;
    const int left = plot.left - 1 - after;
    const int right = plot.right + before;
    const int bottom = plot.bottom + before;
    Stroke(canvas, {left, plot.top}, {left, bottom}, kAxis, spacing.lineWidth);
    Stroke(canvas, {right, plot.top}, {right, bottom}, kAxis, spacing.lineWidth);
    Stroke(canvas, {left, bottom}, {right, bottom}, kAxis, spacing.lineWidth);
    PaintTrace(canvas, plot, range, trace, spacing.lineWidth);
}

}  // namespace trend
