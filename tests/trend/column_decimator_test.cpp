// Decimation to one min/max pair per pixel column, against a reference that asks every column
// about every sample, and the stats of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include "trend/column_decimator.h"

namespace trend {
namespace {

// Column c takes the samples with c * span < (t - start) * n <= (c + 1) * span.
DecimatedTrace BruteForce(const std::vector<AdcSample>& samples, TimeWindow window, int n) {
    DecimatedTrace trace;
    trace.columns.resize(static_cast<std::size_t>(n));
    const std::int64_t start = window.endMs - window.spanMs;
    for (int c = 0; c < n; ++c) {
        for (const AdcSample& s : samples) {
            const std::int64_t scaled = (s.timeMs - start) * n;
            if (scaled > c * window.spanMs && scaled <= (c + 1) * window.spanMs) {
                auto& range = trace.columns[static_cast<std::size_t>(c)];
                range = range
                            ? ColumnRange{std::min(range->min, s.raw), std::max(range->max, s.raw)}
                            : ColumnRange{s.raw, s.raw};
            }
        }
    }
    std::int64_t sum = 0;
    for (const AdcSample& s : samples) {
        if (s.timeMs > start && s.timeMs <= window.endMs) {
            WindowStats& st = trace.stats;
            st.min = st.count == 0 ? s.raw : std::min(st.min, s.raw);
            st.max = st.count == 0 ? s.raw : std::max(st.max, s.raw);
            st.latest = s.raw;
            sum += s.raw;
            ++st.count;
        }
    }
    if (trace.stats.count > 0) {
        trace.stats.mean = static_cast<double>(sum) / static_cast<double>(trace.stats.count);
    }
    return trace;
}

struct DecimationCase {
    const char* name;
    int sampleCount;
    std::int64_t firstMs;
    std::int64_t stepMs;  // 0: random gaps of 0 to 3 ms
    TimeWindow window;
    int columns;

    friend void PrintTo(const DecimationCase& c, std::ostream* out) { *out << c.name; }
};

class ColumnDecimatorTest : public ::testing::TestWithParam<DecimationCase> {};

TEST_P(ColumnDecimatorTest, MatchesTheBruteForceReference) {
    const DecimationCase& c = GetParam();
    std::mt19937 random(1234);
    std::vector<AdcSample> samples;
    std::int64_t time = c.firstMs;
    for (int i = 0; i < c.sampleCount; ++i) {
        samples.push_back({time, static_cast<std::int32_t>(random() % 1200) - 50});
        time += c.stepMs != 0 ? c.stepMs : static_cast<std::int64_t>(random() % 4);
    }
    ColumnDecimator decimator(c.window, c.columns);
    for (const AdcSample& s : samples) {
        decimator.Add(s);
    }
    const DecimatedTrace expected = BruteForce(samples, c.window, c.columns);
    const DecimatedTrace& actual = decimator.Result();
    EXPECT_EQ(actual.columns, expected.columns);
    EXPECT_EQ(actual.stats.count, expected.stats.count);
    EXPECT_EQ(actual.stats.latest, expected.stats.latest);
    EXPECT_EQ(actual.stats.min, expected.stats.min);
    EXPECT_EQ(actual.stats.max, expected.stats.max);
    EXPECT_DOUBLE_EQ(actual.stats.mean, expected.stats.mean);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ColumnDecimatorTest,
    ::testing::Values(
        // Far more samples than columns: a flood at one per millisecond over the minute.
        DecimationCase{"flood", 60'000, 1, 1, {60'000, 60'000}, 533},
        // Samples exactly on column edges: 60 columns of 1'000 ms, a sample every 500 ms.
        DecimationCase{"edges", 121, 0, 500, {60'000, 60'000}, 60},
        // Fewer samples than columns: gaps between filled columns.
        DecimationCase{"sparse", 40, 3'000, 1'499, {70'000, 60'000}, 700},
        // Samples before, inside and after the window, with random gaps and repeated times.
        DecimationCase{"straddling", 5'000, 0, 0, {6'000, 4'000}, 97},
        // A span that does not divide by the width, and a single column.
        DecimationCase{"uneven", 2'000, 10, 7, {14'000, 9'999}, 13},
        DecimationCase{"one column", 300, 0, 3, {900, 500}, 1},
        DecimationCase{"no columns", 50, 0, 10, {500, 500}, 0},
        DecimationCase{"no samples", 0, 0, 1, {60'000, 60'000}, 100}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

}  // namespace
}  // namespace trend
