// When the supervisor searches: on request (a notice or a dead link), every safety period (a
// longer one while a board is connected), and on every tick when the system gives no notices,
// backing off from a board it cannot open.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/search_schedule.h"

namespace {

using namespace std::chrono_literals;
using Clock = SearchSchedule::Clock;

class SearchScheduleTest : public ::testing::Test {
  protected:
    // The times, counted from the start, at which ticks every 10 ms up to `end` search. A search
    // that `failsOpen` says failed an open is reported so.
    std::vector<std::chrono::milliseconds> SearchTimes(
        std::chrono::milliseconds end,
        const std::function<bool()>& failsOpen = [] { return true; }) {
        std::vector<std::chrono::milliseconds> times;
        for (; elapsed <= end; elapsed += 10ms) {
            if (schedule.TakeDueSearch()) {
                times.push_back(elapsed);
                schedule.SearchEnded(failsOpen());
            }
        }
        return times;
    }

    std::chrono::milliseconds elapsed{0};
    SearchSchedule schedule{[this] { return Clock::time_point(100s + elapsed); }};
};

TEST_F(SearchScheduleTest, SearchesOnRequestAndEverySafetyPeriodOnly) {
    schedule.SetNoticesAvailable(true);
    EXPECT_TRUE(schedule.TakeDueSearch());      // the first tick
    schedule.SearchEnded(/*openFailed=*/true);  // no sooner for a board that could not be opened
    elapsed = 10ms;
    EXPECT_FALSE(schedule.TakeDueSearch());
    elapsed = SearchSchedule::kSafetyPeriod - 10ms;
    EXPECT_FALSE(schedule.TakeDueSearch());

    elapsed = 1s;
    schedule.RequestSearch();
    schedule.RequestSearch();  // two notices before one tick make one search
    EXPECT_TRUE(schedule.TakeDueSearch());
    elapsed = 1s + 10ms;
    EXPECT_FALSE(schedule.TakeDueSearch());

    // The safety period counts from the last search, whatever made it.
    elapsed = 1s + SearchSchedule::kSafetyPeriod - 10ms;
    EXPECT_FALSE(schedule.TakeDueSearch());
    elapsed = 1s + SearchSchedule::kSafetyPeriod;
    EXPECT_TRUE(schedule.TakeDueSearch());
    elapsed = 1s + SearchSchedule::kSafetyPeriod + 10ms;
    EXPECT_FALSE(schedule.TakeDueSearch());
}

TEST_F(SearchScheduleTest, WhileABoardIsConnectedTheSafetySearchIsRarerAndRequestsStillCount) {
    schedule.SetNoticesAvailable(true);
    schedule.SetConnected(true);
    EXPECT_EQ(
        SearchTimes(25s, [] { return false; }),
        (std::vector<std::chrono::milliseconds>{0ms, SearchSchedule::kSafetyPeriodWhileConnected,
                                                2 * SearchSchedule::kSafetyPeriodWhileConnected}));
    schedule.RequestSearch();
    EXPECT_TRUE(schedule.TakeDueSearch());

    // Once the board has gone, the shorter period counts from the last search.
    const std::chrono::milliseconds lastSearch = elapsed;
    schedule.SetConnected(false);
    elapsed = lastSearch + SearchSchedule::kSafetyPeriod - 10ms;
    EXPECT_FALSE(schedule.TakeDueSearch());
    elapsed = lastSearch + SearchSchedule::kSafetyPeriod;
    EXPECT_TRUE(schedule.TakeDueSearch());
}

TEST_F(SearchScheduleTest, WithoutNoticesEveryTickSearchesUntilAnOpenFails) {
    EXPECT_EQ(SearchTimes(20ms, [] { return false; }),
              (std::vector<std::chrono::milliseconds>{0ms, 10ms, 20ms}));
}

TEST_F(SearchScheduleTest, WithoutNoticesFailedOpensBackOffDoublingToTheLongestDelay) {
    EXPECT_EQ(SearchTimes(5750ms),
              (std::vector<std::chrono::milliseconds>{0ms, 250ms, 750ms, 1750ms, 3750ms, 5750ms}));

    // A search that opens the board, or finds none, brings back the search on every tick.
    EXPECT_EQ(SearchTimes(7750ms, [] { return false; }),
              std::vector<std::chrono::milliseconds>{7750ms});
    EXPECT_EQ(SearchTimes(7770ms, [] { return false; }),
              (std::vector<std::chrono::milliseconds>{7760ms, 7770ms}));
    elapsed = 8000ms;
    EXPECT_EQ(SearchTimes(8250ms), (std::vector<std::chrono::milliseconds>{8000ms, 8250ms}));

    // A request, as after a dead link, does not wait.
    elapsed = 8260ms;
    schedule.RequestSearch();
    EXPECT_EQ(SearchTimes(8260ms), std::vector<std::chrono::milliseconds>{8260ms});
}

}  // namespace
