#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "trend/sample_ring.h"

namespace trend {

// The span of time a picture shows: (endMs - spanMs, endMs].
struct TimeWindow {
    std::int64_t endMs;
    std::int64_t spanMs;

    bool Contains(std::int64_t timeMs) const { return timeMs > endMs - spanMs && timeMs <= endMs; }
};

// The lowest and highest value that fell into one pixel column.
struct ColumnRange {
    std::int32_t min;
    std::int32_t max;

    friend bool operator==(const ColumnRange&, const ColumnRange&) = default;
};

// Latest, minimum, maximum and mean of the samples inside a window.
struct WindowStats {
    std::int64_t count = 0;
    std::int32_t latest = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    double mean = 0;
};

struct DecimatedTrace {
    std::vector<std::optional<ColumnRange>> columns;  // empty where no sample fell
    WindowStats stats;
};

// Reduces the samples of a window to one min/max pair per pixel column, in one pass. Column c of
// n covers (start + c * span / n, start + (c + 1) * span / n], start = end - span.
class ColumnDecimator {
  public:
    ColumnDecimator(TimeWindow window, int columnCount);

    // Samples arrive in time order; those outside the window are left out.
    void Add(const AdcSample& sample);
    const DecimatedTrace& Result() const { return m_trace; }

  private:
    TimeWindow m_window;
    std::int64_t m_sum = 0;
    DecimatedTrace m_trace;
};

// The trace of every sample in `ring` that lies inside `window`.
DecimatedTrace Decimate(const SampleRing& ring, TimeWindow window, int columnCount);

}  // namespace trend
