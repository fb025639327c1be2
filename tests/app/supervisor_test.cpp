// The connection supervisor: finding, connecting, greeting and losing the board on timer ticks.
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";

class SupervisorTest : public PorvikTest {
  protected:
    // The board leaves the bus and comes back as a new device: it is shown connected and greeted
    // once.
    void ExpectGreetedAfterReplug(headless::Window& window, sim::DeviceId board) {
        bus.Detach(board);
        window.TimerTick();
        const sim::DeviceId again = PlugSilentBoard();
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(again), (std::vector<std::string>{"v", "i"}));
    }
};
const std::u16string kOtherPath = u"\\\\?\\hid#vid_04d8&pid_003f#8&2b3c4d5e&0&0000#{4d1e55b2}";

TEST_F(SupervisorTest, WithoutABoardNothingHappens) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        for (int tick = 0; tick < 3; ++tick) {
            window.TimerTick();
        }
        EXPECT_EQ(Text(window, IDC_STATUS), u"");
        EXPECT_FALSE(dialog.IsConnected());
    });
}

TEST_F(SupervisorTest, FirstTickConnectsGreetsWithVThenIAndResetsThePanel) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.Click(IDC_TRISC0);  // user changes before the board appears
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_TRUE(dialog.IsConnected());
        EXPECT_EQ(dialog.DevicePath(), sim::DefaultBoardDescription().path);
        EXPECT_EQ(bus.OutputTexts(board), (std::vector<std::string>{"v", "i"}));
        EXPECT_EQ(Check(window, IDC_TRISC0), w::kBstChecked);
        EXPECT_FALSE(Enabled(window, IDC_RC0));

        // Ticks that find the same board do nothing visible.
        window.Click(IDC_TRISC0);
        window.TimerTick();
        window.TimerTick();
        EXPECT_EQ(bus.OutputTexts(board), (std::vector<std::string>{"v", "i"}));
        EXPECT_EQ(Check(window, IDC_TRISC0), w::kBstUnchecked);
    });
}

TEST_F(SupervisorTest, UnplugShowsNonConnectionsAndPluggingBackReconnects) {
    const sim::DeviceId first = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        window.Click(IDC_TRISB7);  // RB7 becomes an output
        bus.Detach(first);
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_EQ(dialog.DevicePath(), u"");
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_TRUE(Enabled(window, IDC_RB7));  // the panel is not reset

        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");

        const sim::DeviceId again = PlugSilentBoard();  // the same path as before
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(again), (std::vector<std::string>{"v", "i"}));
        EXPECT_FALSE(Enabled(window, IDC_RB7));
    });
}

TEST_F(SupervisorTest, TwoBoardsUseTheFirstFoundAndSwitchWhenItGoes) {
    const sim::DeviceId first = PlugSilentBoard();
    const sim::DeviceId second = PlugSilentBoard(kOtherPath);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        EXPECT_EQ(bus.OutputTexts(first), (std::vector<std::string>{"v", "i"}));
        EXPECT_TRUE(bus.OutputTexts(second).empty());

        bus.Detach(first);
        // Within two ticks: the first may notice the old link dead before it searches.
        window.TimerTick();
        if (dialog.DevicePath() != kOtherPath) {
            EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
            window.TimerTick();
        }
        EXPECT_EQ(dialog.DevicePath(), kOtherPath);
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(second), (std::vector<std::string>{"v", "i"}));
        // The old connection was closed by the switch.
        EXPECT_EQ(bus.OpenHandleCount(), 2);
    });
}

TEST_F(SupervisorTest, FailedOpenWithoutAConnectionIsRetriedSilently) {
    const sim::DeviceId board = PlugSilentBoard();
    bus.SetOpenFails(board, true);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.TimerTick();
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"");
        EXPECT_FALSE(dialog.IsConnected());

        bus.SetOpenFails(board, false);
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
    });
}

TEST_F(SupervisorTest, FailedOpenAfterALiveConnectionNoLongerClaimsIt) {
    const sim::DeviceId first = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        const sim::DeviceId second = PlugSilentBoard(kOtherPath);
        bus.SetOpenFails(second, true);
        bus.Detach(first);
        bus.Attach(sim::DefaultBoardDescription());  // back, but found after the other one
        // Enumeration order: the failing board is found first now.
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_EQ(dialog.DevicePath(), u"");
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_EQ(bus.OpenHandleCount(), 0);

        bus.SetOpenFails(second, false);
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(dialog.DevicePath(), kOtherPath);
    });
}

TEST_F(SupervisorTest, BootloaderTakesTheBoardAwayAndItIsGreetedAgainOnItsReturn) {
    sim::ManualClock clock;
    sim::BoardOptions options;
    options.bootAwayTime = std::chrono::milliseconds(100);
    options.clock = &clock;
    const auto board = sim::AttachBoard(bus, options);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.Click(w::kIdOk);  // "Boot"
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");

        clock.Advance(std::chrono::milliseconds(99));
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");

        clock.Advance(std::chrono::milliseconds(1));
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(board->Id()), (std::vector<std::string>{"v", "i"}));
    });
}

TEST_F(SupervisorTest, AReaderThatEndsUnderAFoundPathIsALostBoardThatIsGreetedAgain) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        bus.FailReadsOnOpenHandles(board);  // a USB reset: the path stays
        ASSERT_TRUE(
            TickUntil(window, [&] { return Text(window, IDC_STATUS) == u"Non Connections"; }));
        EXPECT_EQ(dialog.DevicePath(), u"");
        EXPECT_EQ(bus.OpenHandleCount(), 0);

        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(board), (std::vector<std::string>{"v", "i", "v", "i"}));
    });
}

// A board that stays on the bus but takes no more reports, holding each write past its bound or
// failing it: the link is closed, and the board, refusing its greeting if it is tried again, is
// never shown connected until it has left the bus.
struct StopTakingReports {
    const char* name;
    void (*stop)(sim::SimBus& bus, sim::DeviceId board);
};

void PrintTo(const StopTakingReports& way, std::ostream* out) {
    *out << way.name;
}

class BoardThatTakesNoMoreReports : public SupervisorTest,
                                    public ::testing::WithParamInterface<StopTakingReports> {};

TEST_P(BoardThatTakesNoMoreReports, IsLeftUntilItLeavesTheBusAndGreetedWhenBack) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        GetParam().stop(bus, board);
        EXPECT_TRUE(window.Click(IDC_PORT_IN));  // returns once the write is given up
        EXPECT_TRUE(window.Click(IDC_PORT_IN));  // not tried: the link is known dead

        // Neither the search after the dead link, nor one after an arrival, nor the safety net
        // shows it connected while it stays found.
        const sim::DeviceId decoy = PlugDecoy();
        for (int tick = 0; tick < 5; ++tick) {
            window.TimerTick();
            EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections") << "tick " << tick;
            EXPECT_FALSE(dialog.IsConnected()) << "tick " << tick;
        }
        EXPECT_EQ(bus.OpenHandleCount(), 0);
        EXPECT_EQ(bus.OutputTexts(board), (std::vector<std::string>{"v", "i"}));

        ExpectGreetedAfterReplug(window, board);
        bus.Detach(decoy);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BoardThatTakesNoMoreReports,
    ::testing::Values(StopTakingReports{"HoldsWrites",
                                        [](sim::SimBus& bus, sim::DeviceId board) {
                                            bus.SetTakesReports(board, false);
                                        }},
                      StopTakingReports{"FailsWrites",
                                        [](sim::SimBus& bus, sim::DeviceId board) {
                                            bus.SetWritesFail(board, true);
                                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// A board whose greeting fails as soon as it is opened is not shown connected, and is not opened
// again, even once it would take reports, until it has left the bus.
TEST_F(SupervisorTest, ABoardThatRefusesItsGreetingIsNeverShownConnected) {
    const sim::DeviceId board = PlugSilentBoard();
    bus.SetWritesFail(board, true);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_FALSE(dialog.IsConnected());

        bus.SetWritesFail(board, false);
        const sim::DeviceId decoy = PlugDecoy();  // its arrival makes the next tick search
        window.TimerTick();
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_TRUE(bus.OutputTexts(board).empty());

        ExpectGreetedAfterReplug(window, board);
        bus.Detach(decoy);
    });
}

TEST_F(SupervisorTest, WhatTheOldBoardHandedOverIsDroppedWhenAnotherIsConnected) {
    const sim::DeviceId second = PlugSilentBoard(kOtherPath);
    bus.SetHardwareIdReadFails(second, true);  // not found for now, though enumerated first
    const sim::DeviceId first = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        const int requests = window.DeferredWorkRequests();
        const std::string reply = "inp adc=0x0123 rb=0x00 rc=0x00";
        bus.InjectInputReport(first, TextReport(reply));
        // Handed over, not yet applied: the UI thread has pumped nothing since.
        ASSERT_TRUE(window.WaitForDeferredWorkRequests(requests + 1, kDeliveryTimeout));

        bus.SetHardwareIdReadFails(second, false);
        PlugDecoy();  // its arrival makes the next tick search, which finds the second board
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kOtherPath);
        EXPECT_EQ(bus.OutputTexts(second), (std::vector<std::string>{"v", "i"}));
        // The log goes on across connections; the ADC value was the old board's.
        EXPECT_TRUE(WaitFor(window, [&] { return Ascii(Text(window, IDC_LOG)) == reply; }));
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"");
    });
}

TEST_F(SupervisorTest, SearchesOnlyAfterAnArrivalARemovalOrADeadLink) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        // Far fewer ticks than the safety period holds.
        const auto searchesOverTicks = [&] {
            const int before = bus.EnumerationCount();
            for (int tick = 0; tick < 20; ++tick) {
                window.TimerTick();
            }
            return bus.EnumerationCount() - before;
        };
        EXPECT_EQ(searchesOverTicks(), 0) << "with nothing changing";

        const sim::DeviceId decoy = PlugDecoy();
        EXPECT_EQ(searchesOverTicks(), 1) << "after an arrival";
        bus.Detach(decoy);
        EXPECT_EQ(searchesOverTicks(), 1) << "after a removal";

        bus.FailReadsOnOpenHandles(board);
        ASSERT_TRUE(
            TickUntil(window, [&] { return Text(window, IDC_STATUS) == u"Non Connections"; }));
        EXPECT_EQ(searchesOverTicks(), 1) << "after the link died";
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
    });
}

}  // namespace
}  // namespace porvik_test
