// When the supervisor searches: on request (a notice or a dead link), every safety period, and
// on every tick when the system gives no notices.
#include <gtest/gtest.h>

#include "app/search_schedule.h"

namespace {

using namespace std::chrono_literals;
using Clock = SearchSchedule::Clock;

TEST(SearchSchedule, SearchesOnRequestAndEverySafetyPeriodOnly) {
    SearchSchedule schedule;
    schedule.SetNoticesAvailable(true);
    const Clock::time_point start{100s};
    EXPECT_TRUE(schedule.TakeDueSearch(start));  // the first tick
    EXPECT_FALSE(schedule.TakeDueSearch(start + 10ms));
    EXPECT_FALSE(schedule.TakeDueSearch(start + SearchSchedule::kSafetyPeriod - 10ms));

    schedule.RequestSearch();
    schedule.RequestSearch();  // two notices before one tick make one search
    EXPECT_TRUE(schedule.TakeDueSearch(start + 1s));
    EXPECT_FALSE(schedule.TakeDueSearch(start + 1s + 10ms));

    // The safety period counts from the last search, whatever made it.
    EXPECT_FALSE(schedule.TakeDueSearch(start + 1s + SearchSchedule::kSafetyPeriod - 10ms));
    EXPECT_TRUE(schedule.TakeDueSearch(start + 1s + SearchSchedule::kSafetyPeriod));
    EXPECT_FALSE(schedule.TakeDueSearch(start + 1s + SearchSchedule::kSafetyPeriod + 10ms));
}

TEST(SearchSchedule, WithoutNoticesEveryTickSearches) {
    SearchSchedule schedule;
    const Clock::time_point start{100s};
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_TRUE(schedule.TakeDueSearch(start + tick * 10ms)) << tick;
    }
}

}  // namespace
