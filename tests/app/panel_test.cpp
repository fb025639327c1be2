// The pin controls and the ADC channel list: the panel reset, the direction rule, the bytes of
// the port commands, the close-up of the channel list, and the whole road on the simulated board.
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

using Texts = std::vector<std::string>;

class PanelTest : public SilentBoardTest {
  protected:
    // Returns the texts sent since the last call and empties the record, so each expectation
    // covers one step alone. Some tests call it just to discard what a preparation step sent.
    Texts Sent() {
        Texts texts = bus.OutputTexts(board);
        bus.ClearOutputReports(board);
        return texts;
    }
};

TEST_F(PanelTest, ResetMakesEveryPinALockedLowInputAndLeavesTheChannelAlone) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        // The panel is changed before the board is connected, so that the reset made on connecting
        // has a channel, a level, a pull-up and a value to act on.
        window.ChooseListItem(IDC_ADC_CHANNEL, 7);  // AN10 on RB4
        window.Click(IDC_RC3);
        window.Click(IDC_WPUB6);
        window.SetItemText(IDC_ADC_VALUE, u"0x0123");
        window.SetItemText(IDC_LOG, u"kept");
        Connect(window);

        ExpectControls(window, kLevelIds, false, w::kBstUnchecked);
        for (int id : kDirectionIds) {
            EXPECT_EQ(Check(window, id), w::kBstChecked) << id;
        }
        EXPECT_EQ(Check(window, IDC_WPUB6), w::kBstUnchecked);
        EXPECT_FALSE(Enabled(window, IDC_ADC_IN));
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"");
        // The selection in the list and the applied channel are separate states: the reset returns
        // the first to 0 while the second stays 7. That is why RB4 remains locked below although
        // the list shows no channel.
        EXPECT_EQ(window.Control(IDC_ADC_CHANNEL).listSelection, 0);
        EXPECT_EQ(dialog.SelectedAdcChannel(), 0);
        // Left alone: the applied channel, its continuous button and its locked checkboxes.
        EXPECT_EQ(dialog.ActiveAdcChannel(), 7);
        EXPECT_TRUE(Enabled(window, IDC_CONT_ADC));
        EXPECT_FALSE(Enabled(window, IDC_TRISB4));
        EXPECT_FALSE(Enabled(window, IDC_WPUB4));
        EXPECT_TRUE(Enabled(window, IDC_TRISB5));
        EXPECT_EQ(Text(window, IDC_LOG), u"kept");

        // The continuous ADC read still carries the old channel; the next close-up gives RB4 back.
        window.Click(IDC_CONT_ADC);
        // The command is built from the applied channel, not from the list: index 7 is AN10, hence
        // 0x0a, even with the selection at 0.
        EXPECT_EQ(bus.OutputTexts(board).back(), "A 0x0a");
        // Index 0 is already selected, yet closing the list still applies it, and this is what
        // unlocks the pin.
        window.ChooseListItem(IDC_ADC_CHANNEL, 0);
        EXPECT_TRUE(Enabled(window, IDC_TRISB4));
        EXPECT_TRUE(Enabled(window, IDC_WPUB4));
    });
}

TEST_F(PanelTest, DirectionRuleLocksTheLevelAndKeepsItsCheckState) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        ConnectQuietly(window);
        // A checked direction box means input. Pins start as inputs after connecting, so the first
        // click makes RC5 an output and unlocks its level.
        window.Click(IDC_TRISC5);  // output
        EXPECT_TRUE(Enabled(window, IDC_RC5));
        window.Click(IDC_RC5);     // high
        window.Click(IDC_TRISC5);  // input again
        EXPECT_FALSE(Enabled(window, IDC_RC5));
        EXPECT_EQ(Check(window, IDC_RC5), w::kBstChecked);
        window.Click(IDC_TRISC5);  // output: drives the level it kept
        EXPECT_TRUE(Enabled(window, IDC_RC5));
        window.Click(IDC_PORT_OUT);
        // Exactly one text is expected, so the direction and level clicks send nothing by
        // themselves. RC5 is bit 5 of the second byte, 0x20, taken from the check state that
        // survived the lock.
        EXPECT_EQ(Sent(), (Texts{"p l 0x00, l 0x20"}));
        EXPECT_TRUE(Enabled(window, IDC_WPUB4));  // pull-ups untouched
    });
}

TEST_F(PanelTest, PortCommandsCarryEveryCheckboxAsItStands) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        ConnectQuietly(window);
        window.Click(IDC_PORT_SETUP);
        // The two bytes after "b" are the directions and pull-ups of port B, the one after "c" the
        // directions of port C, with 1 for an input. The panel has just RB4 to RB7 of port B, so
        // all inputs give 0xf0, not 0xff.
        EXPECT_EQ(Sent(), (Texts{"s b 0xf0 0x00, c 0xff"}));

        // RB5 an input with its pull-up, every other pin an output.
        for (int id : kDirectionIds) {
            if (id != IDC_TRISB5) {
                window.Click(id);
            }
        }
        window.Click(IDC_WPUB5);
        window.Click(IDC_PORT_SETUP);
        // RB5 is bit 5, so it gives 0x20 both as the one remaining input and as the one pull-up;
        // port C has no inputs left and gives 0x00.
        EXPECT_EQ(Sent(), (Texts{"s b 0x20 0x20, c 0x00"}));

        window.Click(IDC_RB7);
        window.Click(IDC_RC0);
        window.Click(IDC_PORT_OUT);
        EXPECT_EQ(Sent(), (Texts{"p l 0x80, l 0x01"}));

        // Only the fully checked state sets a bit; disabled checkboxes are read too.
        window.SetCheck(IDC_RC1, w::kBstIndeterminate);
        window.SetCheck(IDC_RB5, w::kBstChecked);  // RB5 is an input: its level is locked
        window.Click(IDC_PORT_OUT);
        // RB7 from the earlier click and the locked RB5 make 0x80 | 0x20 = 0xa0.
        EXPECT_EQ(Sent(), (Texts{"p l 0xa0, l 0x01"}));
    });
}

// One list index with the controls of the pin it takes and the two texts its close-up sends. A
// control of 0 means there is none: index 0 takes no pin, and the port C channels have no pull-up.
struct ChannelCase {
    int index;
    int level;
    int direction;
    int pullUp;
    const char* portSetup;
    const char* select;
};

void PrintTo(const ChannelCase& channelCase, std::ostream* out) {
    *out << channelCase.index;
}

class ChannelCloseUp : public PanelTest, public ::testing::WithParamInterface<ChannelCase> {};

// Starts from the opposite of what a taken pin must become (output, high, pull-up on), so that
// each forced change shows. The other directions and pull-ups are checked too, to prove they are
// left as they were.
TEST_P(ChannelCloseUp, TakesThePinAndTellsTheBoard) {
    const ChannelCase& channel = GetParam();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ConnectQuietly(window);
        for (int id : kDirectionIds) {
            window.Click(id);  // every pin an output
        }
        window.Click(IDC_WPUB4);
        window.Click(IDC_WPUB5);
        if (channel.level != 0) {
            // Works only after the direction clicks above, since the level of an input is locked.
            window.Click(channel.level);  // high before it is taken
        }
        ASSERT_TRUE(window.ChooseListItem(IDC_ADC_CHANNEL, channel.index));
        // The port setup comes first and already holds the taken pin as an input, before the mask
        // selects the channel.
        EXPECT_EQ(Sent(), (Texts{channel.portSetup, channel.select}));
        EXPECT_EQ(dialog.ActiveAdcChannel(), channel.index);
        EXPECT_EQ(Enabled(window, IDC_ADC_IN), channel.index > 0);
        EXPECT_EQ(Enabled(window, IDC_CONT_ADC), channel.index > 0);
        for (int id : kDirectionIds) {
            const bool taken = id == channel.direction;
            // The taken pin is forced to a locked input; every other direction box stays enabled
            // and unchecked, as an output.
            EXPECT_EQ(Enabled(window, id), !taken) << id;
            EXPECT_EQ(Check(window, id), taken ? w::kBstChecked : w::kBstUnchecked) << id;
        }
        if (channel.level != 0) {
            EXPECT_FALSE(Enabled(window, channel.level));
            EXPECT_EQ(Check(window, channel.level), w::kBstUnchecked);
        }
        for (int pullUp : {IDC_WPUB4, IDC_WPUB5}) {
            const bool taken = pullUp == channel.pullUp;
            EXPECT_EQ(Enabled(window, pullUp), !taken) << pullUp;
            EXPECT_EQ(Check(window, pullUp), taken ? w::kBstUnchecked : w::kBstChecked) << pullUp;
        }
    });
}

// The mask bit is the index plus 2: index 1 gives 0x0008 and index 8 gives 0x0400. Both pull-ups
// start on, 0x30. Index 7 takes RB4, so its direction bit 0x10 appears and its pull-up bit goes,
// leaving 0x20.
INSTANTIATE_TEST_SUITE_P(
    EveryIndex, ChannelCloseUp,
    ::testing::Values(
        ChannelCase{0, 0, 0, 0, "s b 0x00 0x30, c 0x00", "f a 0x0000"},
        ChannelCase{1, IDC_RC0, IDC_TRISC0, 0, "s b 0x00 0x30, c 0x01", "f a 0x0008"},
        ChannelCase{2, IDC_RC1, IDC_TRISC1, 0, "s b 0x00 0x30, c 0x02", "f a 0x0010"},
        ChannelCase{3, IDC_RC2, IDC_TRISC2, 0, "s b 0x00 0x30, c 0x04", "f a 0x0020"},
        ChannelCase{4, IDC_RC3, IDC_TRISC3, 0, "s b 0x00 0x30, c 0x08", "f a 0x0040"},
        ChannelCase{5, IDC_RC6, IDC_TRISC6, 0, "s b 0x00 0x30, c 0x40", "f a 0x0080"},
        ChannelCase{6, IDC_RC7, IDC_TRISC7, 0, "s b 0x00 0x30, c 0x80", "f a 0x0100"},
        ChannelCase{7, IDC_RB4, IDC_TRISB4, IDC_WPUB4, "s b 0x10 0x20, c 0x00", "f a 0x0200"},
        ChannelCase{8, IDC_RB5, IDC_TRISB5, IDC_WPUB5, "s b 0x20 0x10, c 0x00", "f a 0x0400"}));

TEST_F(PanelTest, MovingBetweenChannelsGivesTheOldPinBackFirst) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ConnectQuietly(window);
        window.ChooseListItem(IDC_ADC_CHANNEL, 7);  // AN10
        Sent();

        window.ChooseListItem(IDC_ADC_CHANNEL, 1);  // AN4
        // All pins were inputs before, so the setup text is the same for every channel here; only
        // the mask tells the moves apart. The release of RB4 shows in its controls below.
        EXPECT_EQ(Sent(), (Texts{"s b 0xf0 0x00, c 0xff", "f a 0x0008"}));
        EXPECT_TRUE(Enabled(window, IDC_TRISB4));
        EXPECT_TRUE(Enabled(window, IDC_WPUB4));
        EXPECT_FALSE(Enabled(window, IDC_RB4));  // back as an input, level locked
        EXPECT_FALSE(Enabled(window, IDC_TRISC0));

        // Choosing the applied channel again sends both commands once more, and the pin must end
        // up locked, not merely given back.
        window.ChooseListItem(IDC_ADC_CHANNEL, 1);  // the same index again
        EXPECT_EQ(Sent(), (Texts{"s b 0xf0 0x00, c 0xff", "f a 0x0008"}));
        EXPECT_FALSE(Enabled(window, IDC_TRISC0));

        window.ChooseListItem(IDC_ADC_CHANNEL, 0);  // "ADC無し"
        EXPECT_EQ(Sent(), (Texts{"s b 0xf0 0x00, c 0xff", "f a 0x0000"}));
        EXPECT_TRUE(Enabled(window, IDC_TRISC0));
        EXPECT_FALSE(Enabled(window, IDC_ADC_IN));
        EXPECT_FALSE(Enabled(window, IDC_CONT_ADC));
        EXPECT_EQ(dialog.ActiveAdcChannel(), 0);
    });
}

TEST_F(PanelTest, AKeyboardChangeIsAppliedOnlyAtTheNextCloseUp) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ConnectQuietly(window);
        // Moves the selection without closing the list, so nothing is sent, no channel is applied
        // and RC2, the pin of index 3, stays free.
        window.SelectListItemWithKeyboard(IDC_ADC_CHANNEL, 3);
        EXPECT_TRUE(Sent().empty());
        EXPECT_EQ(dialog.ActiveAdcChannel(), 0);
        EXPECT_TRUE(Enabled(window, IDC_TRISC2));

        // A disconnection exchanges towards the controls: the list goes back to the last index.
        bus.Detach(board);
        window.TimerTick();
        EXPECT_EQ(window.Control(IDC_ADC_CHANNEL).listSelection, 0);
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
    });
}

TEST_F(PanelTest, ReadingTheControlsBackKeepsTheStatusText) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        window.ChooseListItem(IDC_ADC_CHANNEL, 2);
        // Closing the list brings the new selection into the dialog, as the next check shows; the
        // status text set on connecting has to survive that.
        EXPECT_EQ(dialog.StatusText(), u"VID:0x04D8 / PID:0x003F");
        EXPECT_EQ(dialog.SelectedAdcChannel(), 2);
    });
}

using PanelRoad = PorvikTest;

TEST_F(PanelRoad, OutputsSetUpOnTheBoardAndItsInputLevelsShown) {
    const auto board = sim::AttachBoard(bus);
    board->SetExternalInputs(sim::Port::C, 0x84, 0x84);  // RC2 and RC7 driven high from outside
    board->SetExternalInputs(sim::Port::B, 0x00, 0x00);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        window.TimerTick();
        // The greeting's reply, whose last pin is RC7, high from outside.
        ASSERT_TRUE(WaitFor(window, [&] { return Check(window, IDC_RC7) == w::kBstChecked; }));
        // Clears what the greeting's reply checked. Otherwise the wait after the port command
        // could be met for RC7 by the old state instead of a new reply.
        window.SetCheck(IDC_RC7, w::kBstUnchecked);
        window.Click(IDC_TRISC0);
        window.Click(IDC_TRISC1);
        window.Click(IDC_RC1);
        window.Click(IDC_PORT_SETUP);
        window.Click(IDC_PORT_OUT);
        window.Click(IDC_PORT_IN);
        // Replies arrive while messages are pumped, so the check boxes are awaited. Once they show
        // the new levels, the setup and output commands sent earlier have been carried out, and
        // the board's registers can be read.
        EXPECT_TRUE(WaitFor(window, [&] {
            return Check(window, IDC_RC7) == w::kBstChecked &&
                   Check(window, IDC_RC2) == w::kBstChecked;
        }));
        // RC0 and RC1 became outputs, which clears bits 0 and 1 of 0xFF. The mask 0x03 below then
        // keeps just these two pins, leaving out the levels driven from outside: RC0 low and RC1
        // high give 0x02.
        EXPECT_EQ(board->Registers(sim::Port::C).directions, 0xFC);
        EXPECT_EQ(board->PinLevels(sim::Port::C) & 0x03, 0x02);
        EXPECT_EQ(Check(window, IDC_RC1), w::kBstChecked);  // outputs keep the user's
        EXPECT_EQ(Check(window, IDC_RC3), w::kBstUnchecked);
    });
}

}  // namespace
}  // namespace porvik_test
