#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

// The sample that `fraction` of the samples do not exceed (nearest rank: the median of 1,000 is
// the 500th, the 99th percentile the 990th); 0 when there are none.
inline double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * samples.size()));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

struct LatencyFigures {
    double median = 0;
    double p99 = 0;
    double worst = 0;
};

inline LatencyFigures Summarise(const std::vector<double>& samples) {
    return {Percentile(samples, 0.5), Percentile(samples, 0.99), Percentile(samples, 1.0)};
}

// Microseconds of each run, whole and up to the point that the run marked.
struct SplitTimes {
    std::vector<double> whole;
    std::vector<double> toMark;
};

// `count` runs of `once(mark)`, each timed in microseconds, and to where it called `mark()`;
// empty as soon as one fails.
template <typename Once>
SplitTimes TimeEachSplit(int count, Once once) {
    using Clock = std::chrono::steady_clock;
    const auto micros = [](Clock::duration span) {
        return std::chrono::duration<double, std::micro>(span).count();
    };
    SplitTimes times;
    times.whole.reserve(static_cast<std::size_t>(count));
    times.toMark.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        auto marked = start;
        if (!once([&] { marked = Clock::now(); })) {
            return {};
        }
        times.whole.push_back(micros(Clock::now() - start));
        times.toMark.push_back(micros(marked - start));
    }
    return times;
}

// `count` runs of `once`, each timed in microseconds; empty as soon as one fails.
template <typename Once>
std::vector<double> TimeEach(int count, Once once) {
    return TimeEachSplit(count, [&](auto&&) { return once(); }).whole;
}
