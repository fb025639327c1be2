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

// `count` runs of `once`, each timed in microseconds; empty as soon as one fails.
template <typename Once>
std::vector<double> TimeEach(int count, Once once) {
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!once()) {
            return {};
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return micros;
}
