#pragma once

#include <string>

#include "drawing/canvas.h"
#include "trend/column_decimator.h"

namespace trend {

// Everything one frame of the trend shows.
struct TrendPicture {
    TimeWindow window;
    std::u16string channel;  // empty with no channel applied
    bool paused = false;
    int dpi = drawing::kDefaultDpi;  // the window's: margins and lines are scaled to it
};

// How many pixel columns the trace gets inside `area` at `dpi`; decimate for this many.
int TraceColumns(const drawing::Rect& area, int dpi = drawing::kDefaultDpi);

// Draws the axes (raw counts left, volts right, seconds below), the trace and the stats line
// of `trace` into `area`, in the canvas's font, which is the window's and so already scaled.
void PaintTrend(drawing::Canvas& canvas, const drawing::Rect& area, const TrendPicture& picture,
                const DecimatedTrace& trace);

}  // namespace trend
