// The connection supervisor: finding, connecting, greeting and losing the board on timer ticks.
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";

class SupervisorTest : public PorvikTest {
  protected:
    // How many searches 20 ticks make, the test's clock standing still.
    int SearchesOverTicks(headless::Window& window) {
        const int before = bus.EnumerationCount();
        for (int tick = 0; tick < 20; ++tick) {
            window.TimerTick();
        }
        return bus.EnumerationCount() - before;
    }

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

// A board that cannot be opened (another program holds it, or the user may not open it) is not
// searched for again on every tick: once it can be opened, the next notice or the safety search
// connects it.
TEST_F(SupervisorTest, ABoardThatCannotBeOpenedIsTriedAgainOnANoticeOrTheSafetySearch) {
    struct Retry {
        const char* name;
        std::function<void()> prompt;
    };
    const std::vector<Retry> retries = {
        {"a notice", [this] { PlugDecoy(); }},
        {"the safety search", [this] { clock.Advance(SearchSchedule::kSafetyPeriod); }},
    };
    for (const Retry& retry : retries) {
        SCOPED_TRACE(retry.name);
        const sim::DeviceId board = PlugSilentBoard();
        bus.SetOpenFails(board, true);
        RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
            window.TimerTick();
            EXPECT_EQ(SearchesOverTicks(window), 0);
            EXPECT_EQ(Text(window, IDC_STATUS), u"");
            EXPECT_FALSE(dialog.IsConnected());

            bus.SetOpenFails(board, false);
            EXPECT_EQ(SearchesOverTicks(window), 0);
            retry.prompt();
            window.TimerTick();
            EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
            EXPECT_EQ(bus.OutputTexts(board), (std::vector<std::string>{"v", "i"}));
        });
        bus.Detach(board);
    }
}

// Without notices from the system every tick searches, but a board that cannot be opened is
// tried again only after a delay that doubles up to 2 s; once it opens, it is connected at the
// next of these tries.
TEST_F(SupervisorTest, WithoutNoticesABoardThatCannotBeOpenedIsTriedAfterGrowingDelays) {
    bus.SetNoticesAvailable(false);
    const sim::DeviceId board = PlugSilentBoard();
    bus.SetOpenFails(board, true);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        using std::chrono::milliseconds;
        // Ticks every 10 ms up to `end`; the times at which one searched.
        std::chrono::milliseconds elapsed{0};
        const auto searchTimes = [&](milliseconds end) {
            std::vector<milliseconds> times;
            for (; elapsed <= end; elapsed += milliseconds(10), clock.Advance(milliseconds(10))) {
                const int before = bus.EnumerationCount();
                window.TimerTick();
                if (bus.EnumerationCount() != before) {
                    times.push_back(elapsed);
                }
            }
            return times;
        };
        EXPECT_EQ(searchTimes(milliseconds(5750)),
                  (std::vector<milliseconds>{milliseconds(0), milliseconds(250), milliseconds(750),
                                             milliseconds(1750), milliseconds(3750),
                                             milliseconds(5750)}));
        EXPECT_FALSE(dialog.IsConnected());

        bus.SetOpenFails(board, false);
        EXPECT_EQ(searchTimes(milliseconds(7750)), std::vector<milliseconds>{milliseconds(7750)});
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        // Connected, it is searched for on every tick again.
        EXPECT_EQ(searchTimes(milliseconds(7770)),
                  (std::vector<milliseconds>{milliseconds(7760), milliseconds(7770)}));
    });
}

TEST_F(SupervisorTest, FailedOpenAfterALiveConnectionNoLongerClaimsIt) {
    const sim::DeviceId first = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        const sim::DeviceId second = PlugSilentBoard(kOtherPath);
        bus.SetOpenFails(second, true);
        bus.Detach(first);
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_EQ(dialog.DevicePath(), u"");
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_EQ(bus.OpenHandleCount(), 0);

        bus.SetOpenFails(second, false);
        clock.Advance(SearchSchedule::kSafetyPeriod);
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(dialog.DevicePath(), kOtherPath);
    });
}

// A board that cannot be opened (another program holds it) does not hide a healthy board found
// after it, and later searches do not drop that connection to try it again.
TEST_F(SupervisorTest, ABoardThatCannotBeOpenedDoesNotHideAHealthyBoardFoundAfterIt) {
    const sim::DeviceId first = PlugSilentBoard();
    const sim::DeviceId second = PlugSilentBoard(kOtherPath);
    bus.SetOpenFails(first, true);
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ASSERT_TRUE(TickUntil(window, [&] { return dialog.DevicePath() == kOtherPath; }));
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);

        bus.SetOpenFails(first, false);
        PlugDecoy();
        clock.Advance(SearchSchedule::kSafetyPeriodWhileConnected);
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kOtherPath);
        EXPECT_EQ(bus.OutputTexts(second), (std::vector<std::string>{"v", "i"}));
        EXPECT_TRUE(bus.OutputTexts(first).empty());

        // Once the connected board has left, the first one is tried again.
        bus.Detach(second);
        ASSERT_TRUE(TickUntil(
            window, [&] { return dialog.DevicePath() == sim::DefaultBoardDescription().path; }));
        EXPECT_EQ(bus.OutputTexts(first), (std::vector<std::string>{"v", "i"}));
    });
}

TEST_F(SupervisorTest, BootloaderTakesTheBoardAwayAndItIsGreetedAgainOnItsReturn) {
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

TEST_F(SupervisorTest, SearchesOnlyAfterAnArrivalARemovalADeadLinkOrTheSafetyPeriod) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        EXPECT_EQ(SearchesOverTicks(window), 0) << "with nothing changing";

        const sim::DeviceId decoy = PlugDecoy();
        EXPECT_EQ(SearchesOverTicks(window), 1) << "after an arrival";
        bus.Detach(decoy);
        EXPECT_EQ(SearchesOverTicks(window), 1) << "after a removal";

        clock.Advance(SearchSchedule::kSafetyPeriodWhileConnected - std::chrono::milliseconds(10));
        EXPECT_EQ(SearchesOverTicks(window), 0) << "within the safety period";
        clock.Advance(std::chrono::milliseconds(10));
        EXPECT_EQ(SearchesOverTicks(window), 1) << "once the safety period has passed";

        bus.FailReadsOnOpenHandles(board);
        ASSERT_TRUE(
            TickUntil(window, [&] { return Text(window, IDC_STATUS) == u"Non Connections"; }));
        EXPECT_EQ(SearchesOverTicks(window), 1) << "after the link died";
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
    });
}

// When the search no longer finds the connected board, its connection is closed at once: what it
// handed over and the UI thread has not shown yet never reaches the panel.
TEST_F(SupervisorTest, ABoardNoLongerFoundIsClosedAndWhatItSentLateIsDropped) {
    const sim::DeviceId board = PlugSilentBoard();
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        const int requests = window.DeferredWorkRequests();
        const std::string reply = "inp adc=0x0123 rb=0x00 rc=0x00";
        bus.InjectInputReport(board, TextReport(reply));
        // Handed over, not yet applied: the UI thread has pumped nothing since.
        ASSERT_TRUE(window.WaitForDeferredWorkRequests(requests + 1, kDeliveryTimeout));

        bus.SetIdsReadFails(board, true);  // not found, though its link is alive
        PlugDecoy();                       // its arrival makes the next tick search
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_EQ(bus.OpenHandleCount(), 0);
        // The log is the program's and goes on; the ADC value was the board's.
        EXPECT_TRUE(WaitFor(window, [&] { return Ascii(Text(window, IDC_LOG)) == reply; }));
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"");
    });
}

// A search that could not list the present devices says nothing about the board: a live link
// stays connected and keeps working, and nothing is shown while none was connected.
TEST_F(SupervisorTest, AFailedSearchIsNotARemoval) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        bus.SetEnumerationFails(true);
        const sim::DeviceId board = PlugSilentBoard();
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"");

        bus.SetEnumerationFails(false);
        PlugDecoy();
        Connect(window);
        bus.ClearOutputReports(board);
        bus.SetEnumerationFails(true);
        PlugDecoy();
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_TRUE(dialog.IsConnected());
        EXPECT_EQ(bus.OpenHandleCount(), 2);
        window.Click(IDC_PORT_IN);
        EXPECT_EQ(bus.OutputTexts(board), std::vector<std::string>{"g"});
        bus.InjectInputReport(board, TextReport("inp adc=0x0123 rb=0x00 rc=0x00"));
        EXPECT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x0123"; }));
    });
}

// A board that takes no reports, found before a healthy one, is passed over and the healthy one
// is connected, whether the first refused its greeting or stopped taking reports while connected.
// It stays passed over while it is on the bus, also once the healthy board has gone.
struct FirstBoardUnresponsive {
    const char* name;
    bool whileConnected;
};

void PrintTo(const FirstBoardUnresponsive& way, std::ostream* out) {
    *out << way.name;
}

class UnresponsiveBoardFirst : public SupervisorTest,
                               public ::testing::WithParamInterface<FirstBoardUnresponsive> {};

TEST_P(UnresponsiveBoardFirst, DoesNotHideAHealthyBoardFoundAfterIt) {
    const sim::DeviceId first = PlugSilentBoard();
    const sim::DeviceId second = PlugSilentBoard(kOtherPath);
    if (!GetParam().whileConnected) {
        bus.SetTakesReports(first, false);
    }
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        if (GetParam().whileConnected) {
            Connect(window);
            ASSERT_EQ(dialog.DevicePath(), sim::DefaultBoardDescription().path);
            bus.ClearOutputReports(first);
            bus.SetTakesReports(first, false);
            window.Click(IDC_PORT_IN);  // returns once the write is given up
        }
        ASSERT_TRUE(TickUntil(window, [&] { return dialog.DevicePath() == kOtherPath; }));
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        EXPECT_EQ(bus.OutputTexts(second), (std::vector<std::string>{"v", "i"}));
        EXPECT_TRUE(bus.OutputTexts(first).empty());

        // Later searches leave both as they are.
        PlugDecoy();
        clock.Advance(SearchSchedule::kSafetyPeriodWhileConnected);
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kOtherPath);
        EXPECT_EQ(bus.OpenHandleCount(), 2);

        bus.Detach(second);
        window.TimerTick();
        window.TimerTick();
        EXPECT_EQ(Text(window, IDC_STATUS), u"Non Connections");
        EXPECT_EQ(bus.OpenHandleCount(), 0);
        EXPECT_TRUE(bus.OutputTexts(first).empty());
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, UnresponsiveBoardFirst,
                         ::testing::Values(FirstBoardUnresponsive{"RefusesItsGreeting", false},
                                           FirstBoardUnresponsive{"StopsTakingReports", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace porvik_test
