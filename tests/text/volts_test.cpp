// Raw counts as volts.
#include "text/volts.h"

#include <gtest/gtest.h>

namespace text {
namespace {

TEST(VoltsTest, FullScaleIsTheReferenceVoltage) {
    EXPECT_DOUBLE_EQ(RawToVolts(0), 0.0);
    EXPECT_DOUBLE_EQ(RawToVolts(1023), 5.0);
    EXPECT_NEAR(RawToVolts(512), 2.5024, 1e-4);
}

}  // namespace
}  // namespace text
