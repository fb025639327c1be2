#include "trend/trend_painter.h"

#include <algorithm>
#include <cmath>

#include "trend/axis_ticks.h"
#include "trend/number_text.h"

namespace trend {
namespace {

constexpr afx::Color kBackground{255, 255, 255};
constexpr afx::Color kGrid{224, 224, 224};
constexpr afx::Color kAxis{96, 96, 96};
constexpr afx::Color kLabel{0, 0, 0};
constexpr afx::Color kTrace{0, 90, 200};
constexpr afx::Color kPausedLabel{200, 40, 40};

constexpr int kSideMargin = 48;  // room for axis labels left and right
constexpr int kPadding = 4;
constexpr int kMaxValueTicks = 6;
constexpr int kMaxTimeTicks = 7;

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string Fixed(double value, int decimals) {
    return Ascii(FixedDecimal(value, decimals));
}

std::u16string Short(double value) {
    return Ascii(ShortDecimal(value));
}

afx::Rect PlotArea(const afx::Rect& area, int textHeight) {
    return {area.left + kSideMargin, area.top + textHeight + 2 * kPadding, area.right - kSideMargin,
            area.bottom - textHeight - 2 * kPadding};
}

// The pixel row of a raw value: `range.low` on the bottom line, `range.high` on the top one.
// The span is taken in double: the board may send values whose difference overflows 32 bits.
int RowOf(double raw, const RawAxisRange& range, const afx::Rect& plot) {
    const double span = static_cast<double>(range.high) - static_cast<double>(range.low);
    const double fraction = std::clamp((raw - range.low) / span, 0.0, 1.0);
    return plot.bottom - 1 - static_cast<int>(std::lround(fraction * (plot.Height() - 1)));
}

std::u16string StatsLine(const TrendPicture& picture, const WindowStats& stats) {
    std::u16string line = picture.channel.empty() ? u"チャンネルなし" : picture.channel;
    if (stats.count == 0) {
        line += u"  サンプルなし";
    } else {
        line += u"  最新 " + Fixed(stats.latest, 0) + u" (" + Fixed(RawToVolts(stats.latest), 3) +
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

void PaintValueAxes(afx::Canvas& canvas, const afx::Rect& plot, const RawAxisRange& range) {
    const int half = canvas.TextHeight() / 2;
    for (double raw : NiceTicks(range.low, range.high, kMaxValueTicks)) {
        const int y = RowOf(raw, range, plot);
        canvas.DrawLine({plot.left, y}, {plot.right - 1, y}, kGrid);
        canvas.DrawText({plot.left - kPadding, y - half}, Fixed(raw, 0), kLabel,
                        afx::TextAlign::Right);
    }
    const double lowVolts = RawToVolts(range.low);
    const double highVolts = RawToVolts(range.high);
    for (double volts : NiceTicks(lowVolts, highVolts, kMaxValueTicks)) {
        const int y = RowOf(volts / kReferenceVolts * kAdcFullScale, range, plot);
        canvas.DrawLine({plot.right, y}, {plot.right + kPadding, y}, kAxis);
        canvas.DrawText({plot.right + kPadding + 2, y - half}, Short(volts) + u" V", kLabel,
                        afx::TextAlign::Left);
    }
}

void PaintTimeAxis(afx::Canvas& canvas, const afx::Rect& plot, const TimeWindow& window) {
    const double spanSeconds = static_cast<double>(window.spanMs) / 1000.0;
    for (double seconds : NiceTicks(-spanSeconds, 0, kMaxTimeTicks)) {
        const int x = plot.right - 1 -
                      static_cast<int>(std::lround(-seconds / spanSeconds * (plot.Width() - 1)));
        canvas.DrawLine({x, plot.top}, {x, plot.bottom - 1}, kGrid);
        canvas.DrawText({x, plot.bottom + kPadding}, Short(seconds) + u" s", kLabel,
                        afx::TextAlign::Center);
    }
}

// One vertical stroke per column, stretched to meet the column before it so the trace is joined;
// a column without samples leaves a gap.
void PaintTrace(afx::Canvas& canvas, const afx::Rect& plot, const RawAxisRange& range,
                const DecimatedTrace& trace) {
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
        canvas.DrawLine({x, RowOf(high, range, plot)}, {x, RowOf(low, range, plot)}, kTrace);
    }
}

}  // namespace

int TraceColumns(const afx::Rect& area) {
    return std::max(0, area.Width() - 2 * kSideMargin);
}

void PaintTrend(afx::Canvas& canvas, const afx::Rect& area, const TrendPicture& picture,
                const DecimatedTrace& trace) {
    canvas.FillRect(area, kBackground);
    const int textHeight = canvas.TextHeight();
    canvas.DrawText({area.left + kPadding, area.top + kPadding}, StatsLine(picture, trace.stats),
                    picture.paused ? kPausedLabel : kLabel, afx::TextAlign::Left);
    const afx::Rect plot = PlotArea(area, textHeight);
    if (plot.Width() < 2 || plot.Height() < 2) {
        return;
    }
    const RawAxisRange range = trace.stats.count > 0 ? RawAxisFor(trace.stats.min, trace.stats.max)
                                                     : RawAxisFor(0, kAdcFullScale);
    PaintValueAxes(canvas, plot, range);
    PaintTimeAxis(canvas, plot, picture.window);
    canvas.DrawLine({plot.left - 1, plot.top}, {plot.left - 1, plot.bottom}, kAxis);
    canvas.DrawLine({plot.right, plot.top}, {plot.right, plot.bottom}, kAxis);
    canvas.DrawLine({plot.left - 1, plot.bottom}, {plot.right, plot.bottom}, kAxis);
    PaintTrace(canvas, plot, range, trace);
}

}  // namespace trend
