// The command buttons, the continuous mode and the end-of-continuous step when the dialog closes.
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

using Texts = std::vector<std::string>;

using CommandsTest = SilentBoardTest;

// One run of button clicks and its expected result. `sent` must match the whole output in order,
// so an extra command fails the case as surely as a missing one.
struct ClickCase {
    const char* name;
    int channelIndex;  // closed in the list first; its two commands are not counted
    std::vector<int> clicks;
    Texts sent;
    int modeAfter;
};

void PrintTo(const ClickCase& clickCase, std::ostream* out) {
    *out << clickCase.name;
}

class CommandClicks : public CommandsTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CommandClicks, SendTheirTextsAndTrackTheContinuousMode) {
    const ClickCase& clickCase = GetParam();
    // No case expects -1. A failed ASSERT leaves only the lambda, before the mode is read, so the
    // check after the dialog then fails too.
    int modeAfter = -1;
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ConnectQuietly(window);
        if (clickCase.channelIndex != 0) {
            ASSERT_TRUE(window.ChooseListItem(IDC_ADC_CHANNEL, clickCase.channelIndex));
            // Closing the list sent the port setup and the channel mask; dropping them leaves only
            // what the clicks send.
            bus.ClearOutputReports(board);
        }
        for (int id : clickCase.clicks) {
            ASSERT_TRUE(window.Click(id)) << id;
        }
        modeAfter = dialog.ContinuousMode();
        EXPECT_EQ(bus.OutputTexts(board), clickCase.sent);
    });
    EXPECT_EQ(modeAfter, clickCase.modeAfter);
}

// The mode is 0 when off, 1 for the continuous port read and 2 for the continuous ADC read. With
// index 8 applied, the port button sends "P" and sets 1, then the ADC button sends "A 0x0b" and
// moves straight to 2, with no "T" between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandClicks,
    ::testing::Values(
        ClickCase{"Bootloader", 0, {w::kIdOk}, {"Boot"}, 0},
        ClickCase{"PortIn", 0, {IDC_PORT_IN}, {"g"}, 0},
        ClickCase{"AdcInOnAn10", 7, {IDC_ADC_IN}, {"a 0x0a"}, 0},
        ClickCase{"ContinuousAdcOnAn10", 7, {IDC_CONT_ADC}, {"A 0x0a"}, 2},
        ClickCase{"AdcInOnAn4", 1, {IDC_ADC_IN}, {"a 0x04"}, 0},
        ClickCase{"EndWithModeAlreadyOff", 0, {IDC_CONT_END}, {"T"}, 0},
        ClickCase{"ContinuousPortTwice", 0, {IDC_CONT_PORT, IDC_CONT_PORT}, {"P", "P"}, 1},
        ClickCase{
            "AdcWhilePortRunsNeedsNoEnd", 8, {IDC_CONT_PORT, IDC_CONT_ADC}, {"P", "A 0x0b"}, 2},
        ClickCase{"EndAfterContinuousPort", 0, {IDC_CONT_PORT, IDC_CONT_END}, {"P", "T"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandsTest, ClosingTheListSendsThePortSetupThenTheChannelMask) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        ConnectQuietly(window);
        window.ChooseListItem(IDC_ADC_CHANNEL, 7);
        // The order matters as well as the texts. Index 7 takes RB4, which is already an input
        // without a pull-up, so the setup still reads 0xf0 0x00; the mask has bit 9 set, 0x0200.
        EXPECT_EQ(bus.OutputTexts(board), (Texts{"s b 0xf0 0x00, c 0xff", "f a 0x0200"}));
    });
}

TEST_F(CommandsTest, WithoutABoardCommandsAreLostButTheModeStillChanges) {
    bus.Detach(board);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.Click(IDC_CONT_PORT);
        EXPECT_EQ(dialog.ContinuousMode(), 1);
        window.Click(IDC_CONT_END);
        EXPECT_EQ(dialog.ContinuousMode(), 0);
        // Leaves the mode on, so the dialog also closes in a continuous mode with no board; the
        // check below covers that close too.
        window.Click(IDC_CONT_PORT);
    });
    EXPECT_TRUE(bus.OutputTexts(board).empty());
}

struct CloseCase {
    const char* name;
    int modeButton;  // 0: no continuous mode
    Texts sentOnClose;
};

void PrintTo(const CloseCase& closeCase, std::ostream* out) {
    *out << closeCase.name;
}

class ClosingInAMode : public CommandsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingInAMode, SendsTheEndOfContinuousInputLast) {
    const CloseCase& closeCase = GetParam();
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        ConnectQuietly(window);
        // An applied channel enables the continuous ADC button, which the last case has to click.
        window.ChooseListItem(IDC_ADC_CHANNEL, 1);
        if (closeCase.modeButton != 0) {
            window.Click(closeCase.modeButton);
        }
        bus.ClearOutputReports(board);
        window.PressEscape();
    });
    // Read after the modal loop has returned, so everything sent while closing is included: one
    // "T" from either mode, nothing when the mode was off.
    EXPECT_EQ(bus.OutputTexts(board), closeCase.sentOnClose);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingInAMode,
                         ::testing::Values(CloseCase{"ModeOff", 0, {}},
                                           CloseCase{"ContinuousPort", IDC_CONT_PORT, {"T"}},
                                           CloseCase{"ContinuousAdc", IDC_CONT_ADC, {"T"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace porvik_test
