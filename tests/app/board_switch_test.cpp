// Several boards: the connected board is kept while it is present; another is connected only when
// the user chooses it, once it has been opened, and the board it replaces is let go as closing
// the program would let it go.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/board_choice.h"
#include "app/trend_dialog_template.h"
#include "porvik_fixture.h"

namespace porvik_test {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";
const std::u16string kPathA = u"\\\\?\\hid#vid_04d8&pid_003f#a";
const std::u16string kPathB = u"\\\\?\\hid#vid_04d8&pid_003f#b";
const std::u16string kPathC = u"\\\\?\\hid#vid_04d8&pid_003f#c";
const std::vector<std::string> kGreeting = {"v", "i"};

class BoardSwitchTest : public PorvikTest {
  protected:
    ~BoardSwitchTest() override { fs::remove(file); }

    sim::DeviceId PlugBoard(const std::u16string& path, std::u16string serial) {
        sim::DeviceDescription description = sim::DefaultBoardDescription();
        description.path = path;
        description.serialNumber = std::move(serial);
        return bus.Attach(description);
    }

    // The command of the board menu's item that reads `text`; 0 when there is none.
    static unsigned MenuCommand(const headless::Window& window, std::u16string_view text) {
        if (const auto* items = window.SystemSubmenu(kBoardMenuText)) {
            for (const afx::MenuItem& item : *items) {
                if (item.text == text) {
                    return item.command;
                }
            }
        }
        return 0;
    }

    static void Choose(headless::Window& window, std::u16string_view text) {
        const unsigned command = MenuCommand(window, text);
        ASSERT_NE(command, 0u) << "no item " << Ascii(std::u16string(text));
        window.SystemCommand(command);
    }

    headless::Window& StartRecording(headless::Window& main) {
        main.SystemCommand(IDM_ADCTREND);
        headless::Window& trend = *ui.OpenModeless(IDD_ADCTREND);
        ui.SetSaveFileAnswer(file.u16string());
        trend.Click(IDC_TREND_RECORD_START);
        return trend;
    }

    std::vector<std::string> FileLines() const {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Sends `count` input replies from `board` and waits until the last one is shown.
    void Stream(headless::Window& window, sim::DeviceId board, int first, int count) {
        char text[40];
        for (int value = first; value < first + count; ++value) {
            std::snprintf(text, sizeof text, "inp adc=0x%04x rb=0x00 rc=0x00", value);
            bus.InjectInputReport(board, TextReport(text));
        }
        std::snprintf(text, sizeof text, "0x%04X", first + count - 1);
        const std::u16string last(text, text + std::char_traits<char>::length(text));
        ASSERT_TRUE(WaitFor(window, [&] { return Text(window, IDC_ADC_VALUE) == last; }));
    }

    fs::path file =
        fs::temp_directory_path() / ("porvik_switch_" + std::to_string(::getpid()) + ".csv");
};

TEST_F(BoardSwitchTest, ASwitchDuringContinuousInputEndsItAndTheRecordingOnTheOldBoard) {
    const sim::DeviceId a = PlugBoard(kPathA, u"SN-A");
    const sim::DeviceId b = PlugBoard(kPathB, u"SN-B");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        headless::Window& trend = StartRecording(window);
        window.Click(IDC_CONT_PORT);
        Stream(window, a, 1, 20);

        Choose(window, u"SN-B");
        EXPECT_EQ(bus.OutputTexts(a).back(), "T");
        EXPECT_EQ(bus.OutputTexts(b), kGreeting) << "B is greeted, and not asked to stream";
        EXPECT_EQ(dialog.ContinuousMode(), 0);
        EXPECT_EQ(dialog.DevicePath(), kPathB);
        EXPECT_EQ(Text(window, IDC_STATUS), kConnected);
        trend.TimerTick();
        EXPECT_FALSE(trend.Control(IDC_TREND_RECORD_STOP).enabled);
        EXPECT_TRUE(Text(trend, IDC_TREND_RECORD_STATUS)
                        .starts_with(u"ボードを切り替えたため記録を停止しました"))
            << Ascii(Text(trend, IDC_TREND_RECORD_STATUS));

        // What B says from now on reaches the panel, and no file.
        Stream(window, b, 0x100, 5);
        EXPECT_EQ(bus.OpenHandleCount(), 2) << "A's connection is closed";
    });
    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 21u) << "the header and A's 20 replies";
    EXPECT_NE(lines.back().find(",20,"), std::string::npos) << lines.back();
}

TEST_F(BoardSwitchTest, AChoiceThatCannotBeOpenedLeavesTheConnectedBoardAsItWasAndSaysWhy) {
    struct Case {
        device::OpenFailure reason;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {device::OpenFailure::NotPermitted, u"開く権限がありません"},
        {device::OpenFailure::HeldByOther, u"他のプログラムが使用中です"},
        {device::OpenFailure::Gone, u"ボードが外れました"},
        {device::OpenFailure::Other, u"開けませんでした"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.reason));
        fs::remove(file);
        const sim::DeviceId a = PlugBoard(kPathA, u"SN-A");
        const sim::DeviceId b = PlugBoard(kPathB, u"SN-B");
        bus.SetOpenFails(b, true, test.reason);
        RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
            Connect(window);
            headless::Window& trend = StartRecording(window);
            window.Click(IDC_CONT_PORT);
            Stream(window, a, 1, 3);
            const std::vector<std::string> sentToA = bus.OutputTexts(a);

            Choose(window, u"SN-B");
            EXPECT_EQ(Text(window, IDC_STATUS),
                      u"SN-B を開けません: " + std::u16string(test.shown) + u" (" +
                          sim::SimulatedOpenFailureMessage(test.reason) + u")");
            EXPECT_EQ(dialog.DevicePath(), kPathA);
            EXPECT_EQ(dialog.ContinuousMode(), 1);
            EXPECT_EQ(bus.OutputTexts(a), sentToA);
            EXPECT_TRUE(bus.OutputTexts(b).empty());
            EXPECT_TRUE(trend.Control(IDC_TREND_RECORD_STOP).enabled) << "still recording";
            Stream(window, a, 4, 3);
            window.PressEscape();
        });
        EXPECT_EQ(FileLines().size(), 7u) << "the header and A's 6 replies";
        bus.Detach(a);
        bus.Detach(b);
    }
}

TEST_F(BoardSwitchTest, WhatTheOldBoardHandedOverIsDroppedWhenAnotherIsChosen) {
    const sim::DeviceId a = PlugBoard(kPathA, u"SN-A");
    const sim::DeviceId b = PlugBoard(kPathB, u"SN-B");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        const int requests = window.DeferredWorkRequests();
        const std::string reply = "inp adc=0x0123 rb=0x00 rc=0x00";
        bus.InjectInputReport(a, TextReport(reply));
        // Handed over, not yet applied: the UI thread has pumped nothing since.
        ASSERT_TRUE(window.WaitForDeferredWorkRequests(requests + 1, kDeliveryTimeout));

        Choose(window, u"SN-B");
        EXPECT_EQ(dialog.DevicePath(), kPathB);
        EXPECT_EQ(bus.OutputTexts(b), kGreeting);
        // The log goes on across connections; the ADC value was the old board's.
        EXPECT_TRUE(WaitFor(window, [&] { return Ascii(Text(window, IDC_LOG)) == reply; }));
        EXPECT_EQ(Text(window, IDC_ADC_VALUE), u"");
    });
}

// However the system lists the boards, a board that arrives takes nothing from the connected one.
TEST_F(BoardSwitchTest, ABoardListedAheadOfTheConnectedOneChangesNothing) {
    const sim::DeviceId early = PlugBoard(kPathB, u"SN-B");
    bus.SetIdsReadFails(early, true);  // not found for now, though listed first
    const sim::DeviceId a = PlugBoard(kPathA, u"SN-A");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        bus.ClearOutputReports(a);
        bus.SetIdsReadFails(early, false);
        PlugDecoy();  // its arrival makes the next tick search, which finds B first
        window.TimerTick();
        clock.Advance(SearchSchedule::kSafetyPeriodWhileConnected);
        window.TimerTick();
        EXPECT_EQ(dialog.DevicePath(), kPathA);
        EXPECT_TRUE(bus.OutputTexts(a).empty());
        EXPECT_TRUE(bus.OutputTexts(early).empty());
        EXPECT_EQ(bus.OpenHandleCount(), 2);
    });
}

// Items are rebuilt as boards come and go; a click names the board whose item was clicked, and a
// click on an item of a board that has gone does nothing.
TEST_F(BoardSwitchTest, AMenuClickAfterTheBoardsShiftedConnectsTheClickedBoardOrNothing) {
    PlugBoard(kPathA, u"SN-A");
    const sim::DeviceId b = PlugBoard(kPathB, u"SN-B");
    const sim::DeviceId c = PlugBoard(kPathC, u"SN-C");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        const unsigned itemOfB = MenuCommand(window, u"SN-B");
        const unsigned itemOfC = MenuCommand(window, u"SN-C");
        bus.Detach(b);
        window.TimerTick();
        ASSERT_EQ(MenuCommand(window, u"SN-B"), 0u);

        window.SystemCommand(itemOfB);
        EXPECT_EQ(dialog.DevicePath(), kPathA);
        EXPECT_TRUE(bus.OutputTexts(c).empty());

        window.SystemCommand(itemOfC);
        EXPECT_EQ(dialog.DevicePath(), kPathC);
        EXPECT_EQ(bus.OutputTexts(c), kGreeting);
    });
}

// A board that the system enumerates anew under another path (a reset, a re-plug while its old
// node was held) is still the one chosen, though another is listed before it.
TEST_F(BoardSwitchTest, AChosenBoardEnumeratedAnewIsStillTheChosenOne) {
    const sim::DeviceId a = PlugBoard(kPathA, u"SN-A");
    const sim::DeviceId b = PlugBoard(kPathB, u"SN-B");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        Choose(window, u"SN-B");
        ASSERT_EQ(dialog.DevicePath(), kPathB);
        bus.ClearOutputReports(a);

        bus.Detach(b);
        const sim::DeviceId again = PlugBoard(kPathC, u"SN-B");
        ASSERT_TRUE(TickUntil(window, [&] { return dialog.DevicePath() == kPathC; }));
        EXPECT_EQ(bus.OutputTexts(again), kGreeting);
        EXPECT_TRUE(bus.OutputTexts(a).empty());
    });
}

}  // namespace
}  // namespace porvik_test
