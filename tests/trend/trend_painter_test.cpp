// The trend's picture as drawn on a canvas that records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "german_locale.h"
#include "platform/headless/recording_canvas.h"
#include "trend/column_decimator.h"
#include "trend/trend_painter.h"

namespace trend {
namespace {

using headless::RecordingCanvas;

// Matches a drawn text as a whole, so a caption has to agree down to its double spaces, and the
// label "0" isn't found inside "1000".
bool HasText(const RecordingCanvas& canvas, std::u16string_view text) {
    return std::any_of(canvas.texts.begin(), canvas.texts.end(),
                       [&](const auto& drawn) { return drawn.text == text; });
}

// Finds the trace's stroke in pixel column x by colour and by being vertical: both ends must share
// x, which leaves out slanted lines and the grid's colour. The result points into canvas.lines, so
// don't paint on that canvas again while using it.
const RecordingCanvas::Line* StrokeAt(const RecordingCanvas& canvas, int x) {
    for (const auto& line : canvas.lines) {
        if (line.from.x == x && line.to.x == x && line.color == drawing::Color{0, 90, 200}) {
            return &line;
        }
    }
    // Null means that the column has no stroke; tests that expect one assert this before reading
    // the line.
    return nullptr;
}

// Runs the samples through the real decimator, so the painter gets a trace as the decimator builds
// it. `columns` has to be the TraceColumns of the area painted later, or strokes land in other
// pixel columns. Returning by value lets the trace outlive the local decimator.
DecimatedTrace TraceOf(const std::vector<AdcSample>& samples, TimeWindow window, int columns) {
    ColumnDecimator decimator(window, columns);
    for (const AdcSample& sample : samples) {
        decimator.Add(sample);
    }
    return decimator.Result();
}

constexpr drawing::Rect kArea{0, 0, 400, 300};
// Ends at 60'000 and spans 60'000, so it starts at 0. The start is outside and the end inside: a
// sample at 60'000 falls in the last column.
constexpr TimeWindow kWindow{60'000, 60'000};

TEST(TrendPainterTest, AxesStatsAndTheLatestSampleAtTheRightEdge) {
    const int columns = TraceColumns(kArea);
    // The mean in the caption comes from these three: (0 + 1023 + 512) / 3 = 511.67, shown as
    // 511.7. The volts are 512 * 5 / 1023 = 2.502.
    const DecimatedTrace trace =
        TraceOf({{30'000, 0}, {59'990, 1023}, {60'000, 512}}, kWindow, columns);
    RecordingCanvas canvas;
    PaintTrend(canvas, kArea, {kWindow, u"AN4", false}, trace);

    // Stops the test here if nothing was filled, since front() on an empty list is undefined. The
    // background has to come first, or it would cover what was drawn before it.
    ASSERT_FALSE(canvas.rects.empty());
    EXPECT_EQ(canvas.rects.front().rect, kArea);
    for (std::u16string_view label : {u"0", u"1000", u"0 V", u"5 V", u"-60 s", u"0 s"}) {
        EXPECT_TRUE(HasText(canvas, label)) << std::string(label.begin(), label.end());
    }
    EXPECT_TRUE(HasText(canvas, u"AN4  最新 512 (2.502 V)  最小 0  最大 1023  平均 511.7"));

    // The last column holds 1023 and 512: one stroke from the top of the plot down to 512.
    const RecordingCanvas::Line* last = StrokeAt(canvas, kArea.left + 48 + columns - 1);
    ASSERT_NE(last, nullptr);
    const int top = RecordingCanvas::kTextHeight + 8;
    // The area's bottom edge is exclusive, hence the last -1: this is the lowest row that belongs
    // to the plot.
    const int bottom = kArea.bottom - RecordingCanvas::kTextHeight - 8 - 1;
    EXPECT_EQ(last->from.y, top);
    // 512 of 1023 is just over half the scale; one row of tolerance leaves room for rounding.
    EXPECT_NEAR(last->to.y, (top + bottom) / 2, 1);
    // Nothing is drawn where no sample fell, and a lone sample is not joined across the gap.
    EXPECT_EQ(StrokeAt(canvas, kArea.left + 48), nullptr);
    // A column includes its right edge. 30'000 is exactly half the span, so with an even count it
    // closes column columns / 2 - 1 rather than opening the next one.
    const RecordingCanvas::Line* lone = StrokeAt(canvas, kArea.left + 48 + columns / 2 - 1);
    ASSERT_NE(lone, nullptr);
    // A column with one sample has min equal to max, so its stroke starts and ends at the same
    // point and still has to be drawn.
    EXPECT_EQ(lone->from, lone->to);
}

TEST(TrendPainterTest, AValueBeyondFullScaleWidensTheAxisAndPausedIsShown) {
    const DecimatedTrace trace = TraceOf({{60'000, 2000}}, kWindow, TraceColumns(kArea));
    RecordingCanvas canvas;
    // The empty channel name selects the "no channel" wording, and the true flag adds the paused
    // mark at the end of the caption.
    PaintTrend(canvas, kArea, {kWindow, u"", true}, trace);
    EXPECT_TRUE(HasText(canvas, u"2000"));
    EXPECT_TRUE(HasText(canvas,
                        u"チャンネルなし  最新 2000 (9.775 V)  最小 2000  最大 2000  "
                        u"平均 2000.0  [一時停止中]"));
    const RecordingCanvas::Line* last = StrokeAt(canvas, kArea.left + 48 + TraceColumns(kArea) - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->from.y, RecordingCanvas::kTextHeight + 8);  // 2000 is the axis top
}

// A board may send any 32-bit value: the lowest and the highest in one minute still give a
// picture inside its plot, from the bottom line to the top one.
TEST(TrendPainterTest, TheMostDistantValuesStayInsideThePlot) {
    // These two lie 4'294'967'295 apart, more than a 32-bit signed difference can hold, so scaling
    // them to rows needs wider arithmetic.
    constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();
    const int columns = TraceColumns(kArea);
    const DecimatedTrace trace =
        TraceOf({{30'000, kLowest}, {59'990, kHighest}, {60'000, kLowest}}, kWindow, columns);
    RecordingCanvas canvas;
    PaintTrend(canvas, kArea, {kWindow, u"AN4", false}, trace);

    const int top = RecordingCanvas::kTextHeight + 8;
    const int bottom = kArea.bottom - RecordingCanvas::kTextHeight - 8 - 1;
    const RecordingCanvas::Line* lone = StrokeAt(canvas, kArea.left + 48 + columns / 2 - 1);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->from.y, bottom);
    const RecordingCanvas::Line* last = StrokeAt(canvas, kArea.left + 48 + columns - 1);
    ASSERT_NE(last, nullptr);
    // A stroke runs from the column's maximum down to its minimum, so `from` is the upper end.
    EXPECT_EQ(last->from.y, top);
    EXPECT_EQ(last->to.y, bottom);
    // The trace and the grid.
    for (const auto& line : canvas.lines) {
        if (line.color == drawing::Color{0, 90, 200} ||
            line.color == drawing::Color{224, 224, 224}) {
            EXPECT_TRUE(line.from.y >= top && line.from.y <= bottom && line.to.y >= top &&
                        line.to.y <= bottom)
                << "a line from row " << line.from.y << " to row " << line.to.y;
        }
    }
}

// QApplication gives the process the user's locale, in which "%.3f" writes "2,502".
TEST(TrendPainterTest, NumbersKeepTheirDotInACommaDecimalLocale) {
    // Has to be in place before PaintTrend formats its numbers; its destructor restores the C
    // locale even when an assertion leaves the test early.
    trend_test::GermanLocale locale;
    ASSERT_TRUE(locale.Made()) << "no de_DE.UTF-8 locale here; scripts/test.sh makes it";
    const DecimatedTrace trace =
        TraceOf({{30'000, 1023}, {60'000, 512}}, kWindow, TraceColumns(kArea));
    RecordingCanvas canvas;
    PaintTrend(canvas, kArea, {kWindow, u"AN4", false}, trace);
    EXPECT_TRUE(HasText(canvas, u"AN4  最新 512 (2.502 V)  最小 512  最大 1023  平均 767.5"));
}

TEST(TrendPainterTest, AnEmptyWindowSaysSoAndAnAreaTooSmallGetsNoPlot) {
    RecordingCanvas canvas;
    PaintTrend(canvas, kArea, {kWindow, u"AN7", false}, TraceOf({}, kWindow, TraceColumns(kArea)));
    EXPECT_TRUE(HasText(canvas, u"AN7  サンプルなし"));

    RecordingCanvas tiny;
    // 90 pixels are fewer than the two side margins of 48 take together, so no width is left for a
    // plot.
    const drawing::Rect small{0, 0, 90, 20};
    PaintTrend(tiny, small, {kWindow, u"AN7", false}, TraceOf({}, kWindow, TraceColumns(small)));
    EXPECT_TRUE(tiny.lines.empty());
}

// At 200 % every length of the picture doubles: the margins that hold the axis labels, the gaps
// beside the labels, and the lines, which become boxes two pixels wide.
TEST(TrendPainterTest, AtTwiceTheScaleMarginsGapsAndLinesDouble) {
    constexpr int kDpi = 192;
    constexpr int kMargin = 96;
    const int columns = TraceColumns(kArea, kDpi);
    // 400 - 2 * 96 = 208 columns. The positions below build on this count, so a mismatch ends the
    // test here.
    ASSERT_EQ(columns, kArea.Width() - 2 * kMargin);
    RecordingCanvas canvas;
    PaintTrend(canvas, kArea, {kWindow, u"AN4", false, kDpi},
               TraceOf({{60'000, 512}}, kWindow, columns));

    // Looks up a text by its beginning, so the long caption can be found without its statistics.
    // The first match counts.
    auto anchorOf = [&](std::u16string_view label) {
        for (const auto& drawn : canvas.texts) {
            if (drawn.text.starts_with(label)) {
                return drawn.anchor;
            }
        }
        // ADD_FAILURE marks the test as failed without leaving it, so the lambda still has to
        // return a point and the remaining anchors get checked too.
        ADD_FAILURE() << "no label " << std::string(label.begin(), label.end());
        return drawing::Point{};
    };
    EXPECT_EQ(anchorOf(u"AN4  最新 512"), (drawing::Point{8, 8}));
    EXPECT_EQ(anchorOf(u"1000").x, kMargin - 8);
    EXPECT_EQ(anchorOf(u"5 V").x, kArea.right - kMargin + 8 + 4);
    EXPECT_EQ(anchorOf(u"0 s").y, kArea.bottom - RecordingCanvas::kTextHeight - 8);

    EXPECT_TRUE(canvas.lines.empty()) << "a one-pixel line at 200 %";
    const int lastColumn = kMargin + columns - 1;
    // The colour keeps the background and other boxes out of the search; the left edge picks the
    // last column, 96 + 208 - 1 = 303.
    const auto stroke = std::find_if(canvas.rects.begin(), canvas.rects.end(), [&](const auto& r) {
        return r.color == drawing::Color{0, 90, 200} && r.rect.left == lastColumn;
    });
    ASSERT_NE(stroke, canvas.rects.end()) << "no trace in the last column";
    // A lone sample becomes a 2 by 2 box. In the last column it covers x 303 and 304, one pixel
    // past the final column.
    EXPECT_EQ(stroke->rect.Width(), 2);
    EXPECT_EQ(stroke->rect.Height(), 2);
}

}  // namespace
}  // namespace trend
