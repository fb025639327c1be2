#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace trend {

// One ADC value as the board reported it, stamped with a steady clock in milliseconds.
struct AdcSample {
    std::int64_t timeMs;
    std::int32_t raw;

    friend bool operator==(const AdcSample&, const AdcSample&) = default;
};

// The last minute of samples, oldest first. Bounded both by age (older than the newest sample by
// kSpanMs or more is dropped) and by count (one report per millisecond for kSpanMs at most).
class SampleRing {
  public:
    static constexpr std::int64_t kSpanMs = 60'000;
    static constexpr std::size_t kCapacity = 60'000;

    SampleRing();

    // Samples arrive in time order; one older than the newest is stored as if it were as new.
    void Push(AdcSample sample);

    std::size_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    const AdcSample& At(std::size_t index) const { return m_samples[(m_head + index) % kCapacity]; }
    const AdcSample& Newest() const { return At(m_count - 1); }
    // Every sample ever pushed, evicted ones included: tells a reader whether anything is new.
    std::uint64_t PushCount() const { return m_pushCount; }

    std::vector<AdcSample> Copy() const;

  private:
    void DropOldest();

    std::vector<AdcSample> m_samples;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::uint64_t m_pushCount = 0;
};

}  // namespace trend
