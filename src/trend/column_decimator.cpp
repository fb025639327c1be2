/*
 * Feeds samples one at a time into running statistics and a low/high pair for the pixel column
 * their time falls in. The free function does this for a whole ring, oldest first, so the last
 * sample added is the latest.
 */
#include "trend/column_decimator.h"

#include <algorithm>

namespace trend {

ColumnDecimator::ColumnDecimator(TimeWindow window, int columnCount) : m_window(window) {
    // A negative count becomes no columns; the statistics are still gathered.
    m_trace.columns.resize(static_cast<std::size_t>(std::max(columnCount, 0)));
}

void ColumnDecimator::Add(const AdcSample& sample) {
    if (!m_window.Contains(sample.timeMs) || m_window.spanMs <= 0) {
        return;
    }
    WindowStats& stats = m_trace.stats;
    if (stats.count == 0) {
        stats.min = stats.max = sample.raw;
    }
    stats.latest = sample.raw;
    stats.min = std::min(stats.min, sample.raw);
    stats.max = std::max(stats.max, sample.raw);
    ++stats.count;
    m_sum += sample.raw;
    stats.mean = static_cast<double>(m_sum) / static_cast<double>(stats.count);

    const auto columnCount = static_cast<std::int64_t>(m_trace.columns.size());
    if (columnCount == 0) {
        return;
    }
    // The smallest c with (t - start) * n <= (c + 1) * span.
    const std::int64_t offset = sample.timeMs - (m_window.endMs - m_window.spanMs);
    // Rounds up, then subtracts one: with a span of 1000 and 4 columns, offset 250 gives column 0,
    // 251 gives 1 and 1000 gives 3. The window leaves out offset 0, which would give -1.
    const std::int64_t column = (offset * columnCount + m_window.spanMs - 1) / m_window.spanMs - 1;
    std::optional<ColumnRange>& range = m_trace.columns[static_cast<std::size_t>(column)];
    if (!range) {
        range = ColumnRange{sample.raw, sample.raw};
    } else {
        range->min = std::min(range->min, sample.raw);
        range->max = std::max(range->max, sample.raw);
    }
}

DecimatedTrace Decimate(const SampleRing& ring, TimeWindow window, int columnCount) {
    ColumnDecimator decimator(window, columnCount);
    for (std::size_t i = 0; i < ring.Size(); ++i) {
        decimator.Add(ring.At(i));
    }
    return decimator.Result();
}

}  // namespace trend
