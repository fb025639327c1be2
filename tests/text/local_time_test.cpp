// A local time and its text.
#include "text/local_time.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(LocalTimeTest, LocalTimeKeepsTheMilliseconds) {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    EXPECT_EQ(ToLocalTime(now).millisecond, ms.count() % 1000);
}

}  // namespace
}  // namespace text
