/*
 * Keeps recent samples in a fixed circular buffer, where pushing evicts from the oldest end and
 * only the head and count move.
 */
#include "trend/sample_ring.h"

#include <algorithm>

namespace trend {

SampleRing::SampleRing() : m_samples(kCapacity) {}

void SampleRing::Push(AdcSample sample) {
    if (m_count > 0) {
        sample.timeMs = std::max(sample.timeMs, Newest().timeMs);
    }
    // A sample at 60,000 drops one at 0 and keeps one at 1.
    while (m_count > 0 && At(0).timeMs <= sample.timeMs - kSpanMs) {
        DropOldest();
    }
    // Still full after ageing: the oldest gives up its slot, the one written next.
    if (m_count == kCapacity) {
        DropOldest();
    }
    m_samples[(m_head + m_count) % kCapacity] = sample;
    ++m_count;
    ++m_pushCount;
}

void SampleRing::DropOldest() {
    m_head = (m_head + 1) % kCapacity;
    --m_count;
}

std::vector<AdcSample> SampleRing::Copy() const {
    std::vector<AdcSample> copy;
    copy.reserve(m_count);
    for (std::size_t i = 0; i < m_count; ++i) {
        copy.push_back(At(i));
    }
    return copy;
}

}  // namespace trend
