// The hidraw port and the main dialog against a USB board that the kernel's usbhid drives: a HID
// gadget on dummy_hcd played by the firmware model, in the VM that testbed/linux/run-vm.sh starts
// (root, configfs, dummy_hcd's device controllers). What uhid cannot show: a write that the board
// holds until usbhid's 5 s timeout, an unplug under it, and a board that comes back under
// another node.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../../app/porvik_fixture.h"
#include "../../support/board_text.h"
#include "../blocked_threads.h"
#include "app/board_choice.h"
#include "device/board_monitor.h"
#include "platform/linux/hidraw_port.h"
#include "usb_board.h"

namespace {

using porvik_test::PorvikTest;
using Report = std::vector<std::uint8_t>;
using test_support::TextReport;
using test_support::Wide;

constexpr auto kNodeTimeout = std::chrono::seconds(10);
constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";
// usbhid gives a held write up after 5 s; an unplug ends it well before.
constexpr auto kWellBeforeUsbTimeout = std::chrono::seconds(3);

// Waits until no thread of this process is blocked writing to `node`.
bool WaitUntilNoWriteTo(const std::string& node, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (linux_test::SomeThreadBlockedWriting(node)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class UsbVmTest : public PorvikTest {
  protected:
    UsbVmTest() : board({}, "porvik-test-board", FirstController(), "USB-TEST") {
        device::SetHidPort(&port);
    }

    static std::string FirstController() {
        const auto controllers = testbed::DummyDeviceControllers();
        return controllers.empty() ? std::string() : controllers.front();
    }

    void SetUp() override {
        ASSERT_TRUE(board.Usable()) << "needs configfs and dummy_hcd: run it in the VM";
        ASSERT_TRUE(board.Plug());
        node = board.WaitForNode(kNodeTimeout);
        ASSERT_NE(node, "");
    }

    static bool TickUntilStatus(headless::Window& window, std::u16string_view status) {
        return TickUntil(window, [&] { return Text(window, IDC_STATUS) == status; });
    }

    linux_hid::HidrawPort port;
    testbed::UsbBoard board;
    std::string node;
};

TEST_F(UsbVmTest, UnplugEndsAWriteTheBoardHoldsAndTheReplugIsGreetedOnce) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(WaitFor(window, [&] { return board.Outputs().size() >= 2; }));
        board.StopReadingOutput(true);
        // The function queues the first few reports; the next write is held in usbhid.
        ASSERT_TRUE(WaitFor(window, [&] {
            window.Click(IDC_PORT_IN);
            return !dialog.IsConnected() || linux_test::SomeThreadBlockedWriting(node);
        }));
        ASSERT_TRUE(TickUntilStatus(window, u"Non Connections"));
        ASSERT_TRUE(linux_test::SomeThreadBlockedWriting(node));

        board.Unplug();
        EXPECT_TRUE(WaitUntilNoWriteTo(node, kWellBeforeUsbTimeout));

        board.StopReadingOutput(false);
        // Searches that find it gone, so that it is no longer passed over as unresponsive.
        ASSERT_TRUE(TickUntil(window, [&] { return board.WaitForNodeGone({}); }));
        const auto searched = std::chrono::steady_clock::now() + SearchSchedule::kSafetyPeriod;
        ASSERT_TRUE(TickUntil(window, [&] { return std::chrono::steady_clock::now() > searched; }));
        board.ClearOutputs();
        ASSERT_TRUE(board.Plug());
        ASSERT_NE(board.WaitForNode(kNodeTimeout), "");
        ASSERT_TRUE(TickUntilStatus(window, kConnected));
        window.TimerTick();
        window.Click(IDC_PORT_IN);
        ASSERT_TRUE(WaitFor(window, [&] { return board.Outputs().size() >= 3; }));
        EXPECT_EQ(board.Outputs(),
                  (std::vector<Report>{TextReport("v"), TextReport("i"), TextReport("g")}));
    });
}

// What the testbed gives the choice of a board by its identity: re-enumerated while a
// descriptor of its old node is still open, the board comes back under another node, with the
// same serial number and USB port.
TEST_F(UsbVmTest, BoardReenumeratedWhileItsOldNodeIsHeldComesBackUnderAnotherNode) {
    const int held = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string again = board.Reenumerate(kNodeTimeout);
    ASSERT_NE(again, "");
    EXPECT_NE(again, node);
    // The old descriptor belongs to the board that left.
    const Report command = TextReport("v");
    EXPECT_EQ(::write(held, command.data(), command.size()), -1);
    EXPECT_EQ(errno, ENODEV);
    ::close(held);

    device::BoardMonitor monitor(port, 0x04D8, 0x003F);
    ASSERT_TRUE(monitor.Refresh().has_value());
    ASSERT_EQ(monitor.Boards().size(), 1u);
    const device::BoardListing& listed = monitor.Boards().front().listing;
    EXPECT_EQ(listed.path, Wide(again));
    EXPECT_EQ(device::IdentityOf(listed), (device::BoardIdentity{u"USB-TEST", u"1-1", u""}));
}

// The board chosen from the board menu, re-enumerated under another node while its old node is
// held, is connected again once it is back, not the other board.
TEST_F(UsbVmTest, AChosenBoardReenumeratedUnderAnotherNodeIsStillTheChosenOne) {
    const auto controllers = testbed::DummyDeviceControllers();
    ASSERT_GE(controllers.size(), 2u);
    testbed::UsbBoard other({}, "porvik-test-other", controllers[1], "USB-OTHER");
    ASSERT_TRUE(other.Plug());
    ASSERT_NE(other.WaitForNode(kNodeTimeout), "");
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        const auto itemOf = [&](std::u16string_view text) -> unsigned {
            if (const auto* items = window.SystemSubmenu(kBoardMenuText)) {
                for (const afx::MenuItem& item : *items) {
                    if (item.text == text) {
                        return item.command;
                    }
                }
            }
            return 0;
        };
        ASSERT_TRUE(TickUntil(window, [&] { return itemOf(u"USB-OTHER") != 0; }));
        window.SystemCommand(itemOf(u"USB-TEST"));
        ASSERT_EQ(dialog.DevicePath(), Wide(node));

        const int held = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        board.ClearOutputs();
        other.ClearOutputs();
        const std::string again = board.Reenumerate(kNodeTimeout);
        ASSERT_NE(again, "");
        ASSERT_NE(again, node);
        ASSERT_TRUE(TickUntil(window, [&] { return dialog.DevicePath() == Wide(again); }));
        ::close(held);
        window.Click(IDC_PORT_IN);
        ASSERT_TRUE(WaitFor(window, [&] { return board.Outputs().size() >= 3; }));
        EXPECT_EQ(board.Outputs(),
                  (std::vector<Report>{TextReport("v"), TextReport("i"), TextReport("g")}));
        EXPECT_TRUE(other.Outputs().empty());
    });
}

}  // namespace
