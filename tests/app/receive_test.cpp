// What the board sends reaching the dialog: the log box, the hide button, the decoded replies on
// the level checkboxes and the ADC value, and the hand-over from the reader thread.
#include <atomic>
#include <cstdio>
#include <thread>

#include "porvik_fixture.h"

namespace porvik_test {
namespace {

class ReceiveTest : public SilentBoardTest {
  protected:
    // The board sends each text as one input report.
    void Receive(const std::vector<std::string>& texts) {
        for (const std::string& text : texts) {
            bus.InjectInputReport(board, TextReport(text));
        }
    }
};

TEST_F(ReceiveTest, LogShowsTheLatestFiveReceivedTexts) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        Receive({"first"});
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_LOG) == u"first"; }));
        Receive({"two", "three", "four", "five", "six"});
        EXPECT_TRUE(WaitFor(window, [&] {
            return Text(window, IDC_LOG) == u"two\r\nthree\r\nfour\r\nfive\r\nsix";
        })) << Ascii(Text(window, IDC_LOG));
    });
}

TEST_F(ReceiveTest, HiddenInputRepliesStayOutOfTheLogButAreDecoded) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.Click(IDC_CONT_HIDE);
        EXPECT_EQ(Text(window, IDC_CONT_HIDE), u"連続表示");
        Receive(
            {"before", "inp adc=0x0123 rb=0x00 rc=0x00", "INP kept", " inp kept", "in", "after"});
        ASSERT_TRUE(WaitFor(window, [&] {
            return Text(window, IDC_LOG) == u"before\r\nINP kept\r\n inp kept\r\nin\r\nafter";
        })) << Ascii(Text(window, IDC_LOG));
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"0x0123");

        window.Click(IDC_CONT_HIDE);
        EXPECT_EQ(Text(window, IDC_CONT_HIDE), u"連続非表示");
        Receive({"inp adc=0x0456 rb=0x00 rc=0x00"});
        EXPECT_TRUE(WaitFor(window, [&] {
            return Text(window, IDC_LOG).ends_with(u"after\r\ninp adc=0x0456 rb=0x00 rc=0x00") &&
                   Text(window, IDC_ADC_VALUE) == u"0x0456";
        }));
    });
}

TEST_F(ReceiveTest, ReportedLevelsReachOnlyThePinsTheBoardReportsAsInputs) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        // Before any port-state reply: only the ADC value changes.
        Receive({"inp adc=0x03ff rb=0xf0 rc=0xff"});
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x03FF"; }));
        for (int id : {IDC_RB4, IDC_RB7, IDC_RC0, IDC_RC7}) {
            EXPECT_EQ(Check(window, id), w::kBstUnchecked) << id;
        }

        // RB4 and RC7 reported as inputs, RB5 and RC0 as outputs.
        window.Click(IDC_TRISB5);
        window.Click(IDC_RB5);  // the user's level of an output pin
        Receive({"b l:f0 t:10 w:00 a:00  c l:ff t:80 a:00"});
        // RC7 is the last pin that a reply sets.
        ASSERT_TRUE(WaitFor(window, [&] { return Check(window, IDC_RC7) == w::kBstChecked; }));
        EXPECT_EQ(Check(window, IDC_RB4), w::kBstChecked);
        EXPECT_EQ(Check(window, IDC_RB5), w::kBstChecked);  // untouched: an output
        EXPECT_EQ(Check(window, IDC_RC0), w::kBstUnchecked);
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"0x03FF");  // a port-state reply leaves it

        Receive({"inp adc=0x0000 rb=0x00 rc=0x00", "adc v=0x10000 ch=0x0a"});
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x10000"; }));
        EXPECT_EQ(Check(window, IDC_RB4), w::kBstUnchecked);
        EXPECT_EQ(Check(window, IDC_RC7), w::kBstUnchecked);
        EXPECT_EQ(Check(window, IDC_RB5), w::kBstChecked);
    });
}

// The reader leaves out a reply's levels and ADC value only while the same are still on their
// way to the panel: a repeat after the panel has shown them and been changed since reaches it.
TEST_F(ReceiveTest, ARepeatedReplyReachesThePanelAgainOnceItWasChangedSinceShowingIt) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        const std::string reply = "inp adc=0x0123 rb=0x10 rc=0x00";
        const auto shown = [&] {
            return Text(window, IDC_ADC_VALUE) == u"0x0123" &&
                   Check(window, IDC_RB4) == w::kBstChecked;
        };
        Receive({"b l:00 t:10 w:00 a:00  c l:00 t:00 a:00", reply, reply});
        ASSERT_TRUE(WaitFor(window, shown));
        window.SetItemText(IDC_ADC_VALUE, u"");
        window.SetCheck(IDC_RB4, w::kBstUnchecked);
        Receive({reply});
        EXPECT_TRUE(WaitFor(window, shown));
    });
}

TEST_F(ReceiveTest, RepliesToTheGreetingTakeEffectAfterThePanelReset) {
    bus.Detach(board);
    // The board answers "i" at once, while the connecting tick is still running: its report of
    // RB4 as a high input must not be undone by the panel reset that ends the tick.
    const auto model = sim::AttachBoard(bus);
    model->SetExternalInputs(sim::Port::B, 0x10, 0x10);
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        EXPECT_TRUE(WaitFor(window, [&] { return Check(window, IDC_RB4) == w::kBstChecked; }));
        EXPECT_FALSE(Enabled(window, IDC_RB4));
    });
}

TEST_F(ReceiveTest, ClosingWhileTheBoardFloodsNeitherHangsNorTouchesFreedMemory) {
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        while (flooding) {
            bus.InjectInputReport(board, TextReport("inp adc=0x0123 rb=0xf0 rc=0xff"));
            bus.InjectInputReport(board, TextReport("b l:f0 t:f0 w:00 a:00  c l:ff t:ff a:00"));
        }
    });
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x0123"; }));
        window.PressEscape();
    });
    flooding = false;
    flood.join();
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST_F(ReceiveTest, AWakeUpThatCouldNotBePostedIsAskedForAgainByTheNextChange) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.SetDeferredWorkRequestsFail(true);
        const int requests = window.DeferredWorkRequests();
        Receive({"inp adc=0x0001 rb=0x00 rc=0x00"});
        ASSERT_TRUE(window.WaitForDeferredWorkRequests(requests + 1, kDeliveryTimeout));

        window.SetDeferredWorkRequestsFail(false);
        Receive({"inp adc=0x0002 rb=0x00 rc=0x00"});
        EXPECT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == u"0x0002"; }));
    });
}

// A flood of reports: every report is logged and decoded, but the controls change at most once
// a display period (however long the flood took), and only where they show something else.
TEST_F(ReceiveTest, AFloodReachesTheControlsAtDisplayRateAndOnlyWhereTheyChange) {
    constexpr int kReports = 1000;
    const auto inputReply = [](int adc) {
        char text[40];
        std::snprintf(text, sizeof text, "inp adc=0x%04x rb=0x10 rc=0x00", adc);
        return std::string(text);
    };
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        Receive({"b l:10 t:10 w:00 a:00  c l:00 t:00 a:00"});  // RB4 a high input
        ASSERT_TRUE(WaitFor(window, [&] { return Check(window, IDC_RB4) == w::kBstChecked; }));
        const int logWrites = window.ControlWrites(IDC_LOG);
        const int adcWrites = window.ControlWrites(IDC_ADC_VALUE);
        const int rb4Writes = window.ControlWrites(IDC_RB4);

        const auto start = std::chrono::steady_clock::now();
        std::thread board([&] {
            for (int report = 0; report < kReports; ++report) {
                Receive({inputReply(report)});
            }
        });
        std::u16string lastFive;
        for (int report = kReports - 5; report < kReports; ++report) {
            const std::string text = inputReply(report);
            lastFive += std::u16string(text.begin(), text.end());
            lastFive += report + 1 < kReports ? u"\r\n" : u"";
        }
        const bool shown = WaitFor(window, [&] {
            return Text(window, IDC_LOG) == lastFive && Text(window, IDC_ADC_VALUE) == u"0x03E7";
        });
        board.join();
        ASSERT_TRUE(shown) << Ascii(Text(window, IDC_LOG));

        const auto elapsed = std::chrono::steady_clock::now() - start;
        const int displayPeriods =
            static_cast<int>(elapsed / afx::ControlUpdateQueue::kDisplayPeriod) + 1;
        EXPECT_LE(window.ControlWrites(IDC_LOG) - logWrites, displayPeriods);
        EXPECT_LE(window.ControlWrites(IDC_ADC_VALUE) - adcWrites, displayPeriods);
        EXPECT_EQ(window.ControlWrites(IDC_RB4), rb4Writes);  // reported high all along
    });
}

}  // namespace
}  // namespace porvik_test
