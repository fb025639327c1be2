#pragma once

// The main dialog on the headless window system and the simulated HID bus.

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../res/resource.h"
#include "../support/board_text.h"
#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "device/hid_port.h"
#include "panel/control_ids.h"
#include "platform/headless/headless_window_system.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"

namespace porvik_test {

namespace w = afx::win;

inline constexpr int kLevelIds[] = {IDC_RB4, IDC_RB5, IDC_RB6, IDC_RB7, IDC_RC0, IDC_RC1,
                                    IDC_RC2, IDC_RC3, IDC_RC4, IDC_RC5, IDC_RC6, IDC_RC7};
inline constexpr int kDirectionIds[] = {IDC_TRISB4, IDC_TRISB5, IDC_TRISB6, IDC_TRISB7,
                                        IDC_TRISC0, IDC_TRISC1, IDC_TRISC2, IDC_TRISC3,
                                        IDC_TRISC4, IDC_TRISC5, IDC_TRISC6, IDC_TRISC7};
inline constexpr int kPullUpIds[] = {IDC_WPUB4, IDC_WPUB5, IDC_WPUB6, IDC_WPUB7};

inline constexpr std::u16string_view kAboutMenuText = u"バージョン情報 Porvik(&A)...";
inline constexpr auto kDeliveryTimeout = std::chrono::seconds(5);

class PorvikTest : public ::testing::Test {
  protected:
    PorvikTest() {
        afx::SetUiPort(&ui);
        device::SetHidPort(&bus);
        ui.SetStringResource(IDS_ABOUTBOX, std::u16string(kAboutMenuText));
    }
    ~PorvikTest() override {
        afx::SetUiPort(nullptr);
        device::SetHidPort(nullptr);
    }

    // Runs the main dialog modally, on the test's clock; `script` drives its window while it is
    // open.
    void RunDialog(const std::function<void(CPorvikDlg&, headless::Window&)>& script) {
        CPorvikDlg dialog(nullptr, [this] { return clock.Now(); });
        ui.OnNextModal([&](headless::Window& window) { script(dialog, window); });
        dialog.DoModal();
    }

    // A plain device with the board's ids that records what reaches it and answers nothing.
    sim::DeviceId PlugSilentBoard(std::u16string path = sim::DefaultBoardDescription().path) {
        sim::DeviceDescription description = sim::DefaultBoardDescription();
        description.path = std::move(path);
        return bus.Attach(description);
    }

    // Ticks until the status line shows a connection.
    static void Connect(headless::Window& window) {
        window.TimerTick();
        ASSERT_EQ(window.Control(IDC_STATUS).text, u"VID:0x04D8 / PID:0x003F");
    }

    static bool WaitFor(headless::Window& window, const std::function<bool()>& condition) {
        return window.PumpUntil(condition, kDeliveryTimeout);
    }

    // Ticks the timer, as the system would, until `condition` holds.
    static bool TickUntil(headless::Window& window, const std::function<bool()>& condition) {
        return WaitFor(window, [&] {
            window.TimerTick();
            return condition();
        });
    }

    // A HID device of another product: its arrival and removal are notices like the board's.
    sim::DeviceId PlugDecoy() {
        return bus.Attach({{0x046D, 0xC52B}, u"\\\\?\\hid#vid_046d&pid_c52b#1"});
    }

    // Expects every control of `ids` to be enabled (or not) and to show `check`.
    static void ExpectControls(const headless::Window& window, std::span<const int> ids,
                               bool enabled, int check) {
        for (int id : ids) {
            EXPECT_EQ(Enabled(window, id), enabled) << id;
            EXPECT_EQ(Check(window, id), check) << id;
        }
    }

    static std::u16string Text(const headless::Window& window, int id) {
        return window.Control(id).text;
    }
    static int Check(const headless::Window& window, int id) { return window.Control(id).check; }
    static bool Enabled(const headless::Window& window, int id) {
        return window.Control(id).enabled;
    }

    sim::SimBus bus;
    headless::WindowSystem ui;
    // The dialog's time: it moves only when a test moves it.
    sim::ManualClock clock;
};

// A fixture with a silent board plugged in before the dialog starts.
class SilentBoardTest : public PorvikTest {
  protected:
    // Connects and forgets the greeting, so that only what follows remains on the bus.
    void ConnectQuietly(headless::Window& window) {
        Connect(window);
        bus.ClearOutputReports(board);
    }

    sim::DeviceId board = PlugSilentBoard();
};

using test_support::Ascii;
using test_support::TextReport;

}  // namespace porvik_test
