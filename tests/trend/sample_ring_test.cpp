// The last minute of samples: what ages out, the count bound, and order.
#include <gtest/gtest.h>

#include "trend/sample_ring.h"

namespace trend {
namespace {

TEST(SampleRingTest, KeepsExactlyTheLastMinuteOldestFirst) {
    SampleRing ring;
    ring.Push({1'000, 1});
    ring.Push({30'000, 2});
    ring.Push({60'999, 3});  // 1'000 is 59'999 ms older: still inside
    ASSERT_EQ(ring.Size(), 3u);
    EXPECT_EQ(ring.At(0), (AdcSample{1'000, 1}));

    ring.Push({61'000, 4});  // 1'000 is now a whole minute older: out
    ASSERT_EQ(ring.Size(), 3u);
    EXPECT_EQ(ring.At(0), (AdcSample{30'000, 2}));
    EXPECT_EQ(ring.Newest(), (AdcSample{61'000, 4}));

    ring.Push({500'000, 5});  // after a long silence only the new sample is left
    EXPECT_EQ(ring.Copy(), (std::vector<AdcSample>{{500'000, 5}}));
    EXPECT_EQ(ring.PushCount(), 5u);
}

TEST(SampleRingTest, CountIsBoundedEvenWhenSamplesShareTheirTime) {
    SampleRing ring;
    const auto total = static_cast<std::int32_t>(SampleRing::kCapacity + 10);
    for (std::int32_t i = 0; i < total; ++i) {
        ring.Push({i / 2, i});  // two samples per millisecond
    }
    ASSERT_EQ(ring.Size(), SampleRing::kCapacity);
    EXPECT_EQ(ring.At(0).raw, 10);
    EXPECT_EQ(ring.Newest().raw, total - 1);
    EXPECT_EQ(ring.PushCount(), static_cast<std::uint64_t>(total));
}

TEST(SampleRingTest, ASampleStampedEarlierThanTheNewestKeepsTheOrder) {
    SampleRing ring;
    ring.Push({5'000, 1});
    ring.Push({4'000, 2});
    EXPECT_EQ(ring.Copy(), (std::vector<AdcSample>{{5'000, 1}, {5'000, 2}}));
}

}  // namespace
}  // namespace trend
