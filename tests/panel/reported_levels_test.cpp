// Which level checkboxes follow the levels that the board reports: only those of pins that the
// board reports as inputs.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "afx/window_constants.h"
#include "panel/control_ids.h"
#include "panel/pin_controls.h"

namespace {

using Checks = std::vector<std::pair<int, int>>;
constexpr int kOn = afx::win::kBstChecked;
constexpr int kOff = afx::win::kBstUnchecked;

Checks Reported(int portBDirections, int portCDirections, int portBLevels, int portCLevels) {
    const panel::LevelChecks reported =
        panel::ReportedLevelChecks(portBDirections, portCDirections, portBLevels, portCLevels);
    const auto checks = reported.Checks();
    return Checks(checks.begin(), checks.end());
}

TEST(ReportedLevelChecks, NoReportedInputMeansNoChange) {
    EXPECT_TRUE(Reported(0, 0, 0xFF, 0xFF).empty());
    // Port B bits 0 to 3 are not on the panel.
    EXPECT_TRUE(Reported(0x0F, 0, 0x0F, 0).empty());
}

TEST(ReportedLevelChecks, InputPinsTakeTheirLevelBitAndOutputsAreLeftAlone) {
    EXPECT_EQ(Reported(0x30, 0, 0xE0, 0xFF), (Checks{{IDC_RB4, kOff}, {IDC_RB5, kOn}}));
    EXPECT_EQ(Reported(0, 0x81, 0, 0x80), (Checks{{IDC_RC0, kOff}, {IDC_RC7, kOn}}));
}

TEST(ReportedLevelChecks, WideNumbersUseOnlyThePanelBits) {
    EXPECT_EQ(Reported(0x1F0, 0, 0xFFFF0010, 0),
              (Checks{{IDC_RB4, kOn}, {IDC_RB5, kOff}, {IDC_RB6, kOff}, {IDC_RB7, kOff}}));
}

}  // namespace
