// The Linux program (CPorvikDlg on the Qt window system, offscreen, and the hidraw port) beside
// USB boards that the kernel's usbhid drives: HID gadgets on dummy_hcd played by the firmware
// model, in the VM that testbed/linux/run-vm.sh starts. The cases where real USB differs from
// uhid: every report of a fast stream, an unplug during continuous input, and a board that stops
// taking output, whose writes usbhid holds for 5 s under hidraw's lock.
#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include "../linux/blocked_threads.h"
#include "../support/board_text.h"
#include "afx/ui_port.h"
#include "app/porvik_dlg.h"
#include "panel/control_ids.h"
#include "../support/counting_hidraw_port.h"
#include "platform/qt/dialog_qt.h"
#include "platform/qt/ui_qt.h"
#include "scripted_user.h"
#include "usb_board.h"

namespace {

namespace w = afx::win;
using Clock = std::chrono::steady_clock;
using qt_test::Control;
using qt_test::ScriptedUser;
using Report = std::vector<std::uint8_t>;
using test_support::TextReport;
using test_support::Wide;

constexpr auto kNodeTimeout = std::chrono::seconds(10);
constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";
// A click waits for its write at most CHidDevice::kWriteTimeout; anything near usbhid's 5 s is
// the dialog waiting for the board or for hidraw's lock.
constexpr auto kFrozen = std::chrono::seconds(3);

qtui::QtDialog* MainDialog() {
    return dynamic_cast<qtui::QtDialog*>(qt_test::TopDialog());
}

void Click(int id) {
    QTest::mouseClick(Control(*MainDialog(), id), Qt::LeftButton);
}

class QtUsbVmTest : public ::testing::Test {
  protected:
    QtUsbVmTest() {
        afx::SetUiPort(&uiPort);
        device::SetHidPort(&hidPort);
    }
    ~QtUsbVmTest() override {
        afx::SetUiPort(nullptr);
        device::SetHidPort(nullptr);
    }

    // Board N (from 1) on dummy_hcd's Nth bus, plugged in.
    static std::unique_ptr<testbed::UsbBoard> PlugBoard(int number, std::string* node) {
        const auto controllers = testbed::DummyDeviceControllers();
        if (static_cast<int>(controllers.size()) < number) {
            return nullptr;
        }
        const std::string name = "qt-usb-board-" + std::to_string(number);
        auto board = std::make_unique<testbed::UsbBoard>(
            sim::BoardOptions{}, name, controllers[static_cast<std::size_t>(number - 1)],
            "QT-USB-" + std::to_string(number));
        if (!board->Usable() || !board->Plug()) {
            return nullptr;
        }
        *node = board->WaitForNode(kNodeTimeout);
        return node->empty() ? nullptr : std::move(board);
    }

    static bool ShowsConnected() {
        return MainDialog() != nullptr && MainDialog()->GetItemText(IDC_STATUS) == kConnected;
    }

    qtui::QtUiPort uiPort;
    CountingHidrawPort hidPort;
};

TEST_F(QtUsbVmTest, GreetingRoundTripEveryReportOfAFastStreamAndAnUnplugDuringIt) {
    std::string node;
    const auto board = PlugBoard(1, &node);
    ASSERT_NE(board, nullptr) << "needs configfs and dummy_hcd: run it in the VM";
    board->Model().SetExternalInputs(sim::Port::C, 0x01, 0x01);
    std::uint64_t sentByStreamEnd = 0;
    std::uint64_t readByStreamEnd = 0;
    std::uint64_t droppedByStreamEnd = 0;
    ScriptedUser user({
        [&] { return ShowsConnected(); },
        [&] {
            Click(IDC_PORT_IN);
            return true;
        },
        // The greeting, then the click's port command, whose reply reaches the panel.
        [&] { return board->Outputs().size() >= 3; },
        [&] {
            EXPECT_EQ(board->Outputs(),
                      (std::vector<Report>{TextReport("v"), TextReport("i"), TextReport("g")}));
            return true;
        },
        [] { return MainDialog()->GetCheck(IDC_RC0) == w::kBstChecked; },
        [&] {
            board->Model().SetStreamPeriod(std::chrono::milliseconds(1));
            Click(IDC_CONT_PORT);
            return true;
        },
        [&] { return board->InputsSent() >= 1000; },
        [&] {
            Click(IDC_CONT_END);
            return true;
        },
        // Every report the board handed to the host reached the program's reader.
        [&] {
            if (board->Model().Streaming() != sim::StreamSource::None ||
                hidPort.Reads() != board->InputsSent()) {
                return false;
            }
            sentByStreamEnd = board->InputsSent();
            readByStreamEnd = hidPort.Reads();
            droppedByStreamEnd = board->InputsDropped();
            return true;
        },
        [&] {
            Click(IDC_CONT_PORT);
            return true;
        },
        [&] { return hidPort.Reads() >= readByStreamEnd + 50; },
        [&] {
            board->Unplug();
            return true;
        },
        [] { return MainDialog()->GetItemText(IDC_STATUS) == u"Non Connections"; },
        [] {
            QTest::keyClick(MainDialog(), Qt::Key_Escape);
            return true;
        },
    });
    {
        CPorvikDlg dialog;
        EXPECT_EQ(dialog.DoModal(), w::kIdCancel);
    }
    EXPECT_TRUE(user.Finished());
    EXPECT_GE(sentByStreamEnd, 1000u);
    EXPECT_EQ(readByStreamEnd, sentByStreamEnd);
    EXPECT_EQ(droppedByStreamEnd, 0u);
}

// usbhid holds the write after the few that the board's function queues for 5 s, and hidraw's
// lock with it, which every open and close of any hidraw node takes.
TEST_F(QtUsbVmTest, BoardThatStopsTakingOutputNeverFreezesTheDialogAndTheOtherBoardIsTakenOnce) {
    std::string heldNode;
    std::string healthyNode;
    const auto stopping = PlugBoard(1, &heldNode);
    ASSERT_NE(stopping, nullptr) << "needs configfs and dummy_hcd: run it in the VM";
    const auto healthy = PlugBoard(2, &healthyNode);
    ASSERT_NE(healthy, nullptr) << "needs two device controllers of dummy_hcd";

    Clock::duration longestClick{};
    Clock::duration longestGap{};
    Clock::time_point lastStep{};
    // Each step after the board stopped reading: how long the dialog left the user waiting.
    const auto answering = [&](auto step) {
        return [&, step]() mutable {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, now - lastStep);
            const bool done = step();
            lastStep = Clock::now();
            return done;
        };
    };
    CPorvikDlg dialog;
    ScriptedUser user({
        [&] { return ShowsConnected() && dialog.DevicePath() == Wide(heldNode); },
        [&] { return stopping->Outputs().size() >= 2; },
        [&] {
            stopping->StopReadingOutput(true);
            lastStep = Clock::now();
            return true;
        },
        answering([&] {
            const auto start = Clock::now();
            Click(IDC_PORT_IN);
            longestClick = std::max(longestClick, Clock::now() - start);
            return linux_test::SomeThreadBlockedWriting(heldNode);
        }),
        // Marked unresponsive at the write's bound, and the dialog goes on searching.
        answering([&] { return MainDialog()->GetItemText(IDC_STATUS) == u"Non Connections"; }),
        answering([&] { return ShowsConnected() && dialog.DevicePath() == Wide(healthyNode); }),
        answering([&] {
            Click(IDC_PORT_IN);
            return true;
        }),
        answering([&] { return healthy->Outputs().size() >= 3; }),
        [] {
            QTest::keyClick(MainDialog(), Qt::Key_Escape);
            return true;
        },
    });
    EXPECT_EQ(dialog.DoModal(), w::kIdCancel);
    EXPECT_TRUE(user.Finished());
    EXPECT_LT(longestClick, kFrozen);
    EXPECT_LT(longestGap, kFrozen);
    EXPECT_EQ(healthy->Outputs(),
              (std::vector<Report>{TextReport("v"), TextReport("i"), TextReport("g")}));
}

TEST_F(QtUsbVmTest, ClosingTheDialogDoesNotWaitForAWriteTheBoardHolds) {
    std::string node;
    const auto board = PlugBoard(1, &node);
    ASSERT_NE(board, nullptr) << "needs configfs and dummy_hcd: run it in the VM";
    Clock::time_point closed{};
    ScriptedUser user({
        [&] { return ShowsConnected() && board->Outputs().size() >= 2; },
        [&] {
            board->StopReadingOutput(true);
            return true;
        },
        [&] {
            Click(IDC_PORT_IN);
            return linux_test::SomeThreadBlockedWriting(node);
        },
        [&] {
            closed = Clock::now();
            QTest::keyClick(MainDialog(), Qt::Key_Escape);
            return true;
        },
    });
    {
        CPorvikDlg dialog;
        EXPECT_EQ(dialog.DoModal(), w::kIdCancel);
    }
    EXPECT_TRUE(user.Finished());
    EXPECT_LT(Clock::now() - closed, kFrozen);
    // Closed with the write still in the kernel: it never waited for the board.
    EXPECT_TRUE(linux_test::SomeThreadBlockedWriting(node));
}

}  // namespace
