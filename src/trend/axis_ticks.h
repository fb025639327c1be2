#pragma once

#include <cstdint>
#include <vector>

namespace trend {

struct RawAxisRange {
    std::int32_t low;
    std::int32_t high;

    friend bool operator==(const RawAxisRange&, const RawAxisRange&) = default;
};

// 0 to full scale, widened to take in a minimum or maximum that falls outside.
RawAxisRange RawAxisFor(std::int32_t min, std::int32_t max);

// At most `maxTicks` round values (1, 2 or 5 times a power of ten apart) from `low` to `high`,
// both ends included when they are round.
std::vector<double> NiceTicks(double low, double high, int maxTicks);

}  // namespace trend
