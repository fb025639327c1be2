// Axis ranges and round tick values.
#include <gtest/gtest.h>

#include <vector>

#include "trend/axis_ticks.h"

namespace trend {
namespace {

// The axis does not shrink to small values, and each end widens on its own: 5 to 0x10000 moves
// just the upper one.
TEST(AxisTicksTest, RawAxisIsTheConverterRangeWidenedToTheValues) {
    EXPECT_EQ(RawAxisFor(10, 900), (RawAxisRange{0, 1023}));
    EXPECT_EQ(RawAxisFor(0, 1023), (RawAxisRange{0, 1023}));
    EXPECT_EQ(RawAxisFor(-1, 1024), (RawAxisRange{-1, 1024}));
    EXPECT_EQ(RawAxisFor(5, 0x10000), (RawAxisRange{0, 0x10000}));
}

struct TickCase {
    double low, high;
    int maxTicks;
    std::vector<double> expected;
};

TEST(AxisTicksTest, RoundValuesWithinTheRange) {
    // Steps are 1, 2 or 5 times a power of ten, the smallest that keeps within maxTicks. For -3 to
    // 1100 with 5 ticks, a step of 200 would give six, so it becomes 500. An empty range or a
    // maximum of one tick gives none.
    const TickCase cases[] = {
        {0, 1023, 6, {0, 200, 400, 600, 800, 1000}},
        {0, 5, 6, {0, 1, 2, 3, 4, 5}},
        {0, 5, 3, {0, 2, 4}},
        {-60, 0, 7, {-60, -50, -40, -30, -20, -10, 0}},
        {-3, 1100, 5, {0, 500, 1000}},
        {0, 0.02, 5, {0, 0.005, 0.01, 0.015, 0.02}},
        {0, 70'000, 8, {0, 10'000, 20'000, 30'000, 40'000, 50'000, 60'000, 70'000}},
        {5, 5, 6, {}},
        {0, 1, 1, {}},
    };
    for (const TickCase& c : cases) {
        const std::vector<double> ticks = NiceTicks(c.low, c.high, c.maxTicks);
        // Fatal, because the loop indexes both lists by the same count.
        ASSERT_EQ(ticks.size(), c.expected.size()) << c.low << ".." << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            // Steps such as 0.005 have no exact binary form, hence the tolerance.
            EXPECT_NEAR(ticks[i], c.expected[i], 1e-9) << c.low << ".." << c.high << " #" << i;
        }
    }
}

}  // namespace
}  // namespace trend
