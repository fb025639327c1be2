/*
 * Picks the value range of an axis and the round tick positions within a range, from plain numbers
 * and without state.
 */
#include "trend/axis_ticks.h"

#include <algorithm>
#include <cmath>

#include "text/volts.h"

namespace trend {

RawAxisRange RawAxisFor(std::int32_t min, std::int32_t max) {
    return {std::min(min, 0), std::max(max, text::kAdcFullScale)};
}

std::vector<double> NiceTicks(double low, double high, int maxTicks) {
    std::vector<double> ticks;
    // The negated comparison turns away NaN as well.
    if (!(high > low) || maxTicks < 2) {
        return ticks;
    }
    // Rounding slack, so that a tick computed as 5 * 0.2 still counts as 1.0.
    constexpr double kSlack = 1e-9;
    double step = std::pow(10.0, std::floor(std::log10((high - low) / maxTicks)));
    // Coarsens the step until the ticks fit. For 0 to 1023 with 6 ticks, 170.5 gives a first step
    // of 100 and 11 ticks; 200 gives 6, from 0 to 1000.
    for (int factor = 0;; factor = (factor + 1) % 3) {
        const double first = std::ceil(low / step - kSlack);
        const double last = std::floor(high / step + kSlack);
        if (last - first + 1 <= maxTicks) {
            for (double k = first; k <= last; ++k) {
                ticks.push_back(k * step + 0.0);  // + 0.0 turns -0 into 0
            }
            return ticks;
        }
        step *= factor == 1 ? 2.5 : 2.0;  // 1 -> 2 -> 5 -> 10
    }
}

}  // namespace trend
