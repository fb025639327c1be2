// The hidraw port and the main dialog against the kernel's own HID stack: uhid devices played by
// the firmware model, in the VM that testbed/linux/run-vm.sh starts (root, /dev/uhid).
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "../../app/porvik_fixture.h"
#include "../../support/board_text.h"
#include "../unprivileged_files.h"
#include "app/permission_notice_dlg.h"
#include "platform/linux/hidraw_port.h"
#include "platform/sim/board_firmware.h"
#include "uhid_board.h"

namespace {

using porvik_test::PorvikTest;
namespace w = afx::win;
using Report = std::vector<std::uint8_t>;

constexpr auto kNodeTimeout = std::chrono::seconds(5);
constexpr std::u16string_view kConnected = u"VID:0x04D8 / PID:0x003F";

using test_support::TextReport;
using test_support::Wide;

// The number N of "/dev/hidrawN".
int NodeNumber(const std::string& node) {
    return std::stoi(node.substr(node.find("hidraw") + 6));
}

// A name of its own for every device of every test, so that no node of an earlier test that
// the kernel is still removing is taken for one of this test.
std::string UniqueName(const char* what) {
    static int serial = 0;
    return std::string(what) + "-" + std::to_string(++serial);
}

// A decoy of the board's vendor ahead of the board in the search, then the board.
class HidrawVmTest : public PorvikTest {
  protected:
    HidrawVmTest()
        : decoy(testbed::DecoyIdentity(0x04D8, 0x0040, UniqueName("decoy"))),
          board(BoardOptions(), UniqueName("board")) {
        device::SetHidPort(&port);
    }

    static sim::BoardOptions BoardOptions() {
        sim::BoardOptions options;
        options.bootAwayTime = std::chrono::milliseconds(300);
        options.streamPeriod = std::chrono::milliseconds(2);
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(decoy.Usable() && board.Usable()) << "needs /dev/uhid: run it in the VM";
        ASSERT_TRUE(decoy.Create());
        decoyNode = decoy.WaitForNode(kNodeTimeout);
        ASSERT_NE(decoyNode, "");
        board.Plug();
        boardNode = board.WaitForNode(kNodeTimeout);
        ASSERT_NE(boardNode, "");
    }

    // Ticks until the status line shows `status`.
    static bool TickUntilStatus(headless::Window& window, std::u16string_view status) {
        return WaitFor(window, [&] {
            window.TimerTick();
            return Text(window, IDC_STATUS) == status;
        });
    }

    // Greeted once since the outputs were cleared: one more tick (which searches when a notice
    // asked for it) and a port command as a marker, and the board has received "v", "i" and the
    // marker, with no second greeting before it.
    void ExpectGreetedOnce(headless::Window& window) {
        window.TimerTick();
        window.Click(IDC_PORT_IN);
        ASSERT_TRUE(WaitFor(window, [&] { return board.Outputs().size() >= 3; }));
        EXPECT_EQ(board.Outputs(),
                  (std::vector<Report>{TextReport("v"), TextReport("i"), TextReport("g")}));
    }

    linux_hid::HidrawPort port;
    testbed::UhidDevice decoy;
    testbed::UhidBoard board;
    std::string decoyNode;
    std::string boardNode;
};

TEST_F(HidrawVmTest, SearchPassesTheDecoyAndReportLengthsComeFromTheDescriptors) {
    ASSERT_LT(NodeNumber(decoyNode), NodeNumber(boardNode));
    CHidDevice link;
    std::u16string path;
    ASSERT_EQ(link.FindDevices(0x04D8, 0x003F, &path), 1);
    EXPECT_EQ(path, Wide(boardNode));

    const struct {
        std::string node;
        int length;
    } devices[] = {{boardNode, 65}, {decoyNode, 9}};
    for (const auto& [node, length] : devices) {
        const device::OsHandle handle = port.OpenForOverlappedRead(Wide(node));
        ASSERT_NE(handle, device::kInvalidHandle) << node;
        const auto caps = port.ReadCaps(handle);
        ASSERT_TRUE(caps.has_value()) << node;
        EXPECT_EQ(caps->inputReportByteLength, length) << node;
        EXPECT_EQ(caps->outputReportByteLength, length) << node;
        port.CloseHandle(handle);
    }
}

TEST_F(HidrawVmTest, DialogGreetsByteForByteAndShowsTheDecodedReplies) {
    board.Model().SetExternalInputs(sim::Port::C, 0xFF, 0x05);
    const std::string version = *sim::BoardFirmware().Execute("v").reply;
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        EXPECT_EQ(dialog.DevicePath(), Wide(boardNode));
        ExpectGreetedOnce(window);

        // The version line, then the port-state reply to the greeting, decoded onto the pins.
        ASSERT_TRUE(WaitFor(window, [&] {
            const std::u16string log = Text(window, IDC_LOG);
            return log.starts_with(Wide(version) + u"\r\nb ");
        })) << porvik_test::Ascii(Text(window, IDC_LOG));
        EXPECT_TRUE(WaitFor(window, [&] {
            return Check(window, IDC_RC0) == w::kBstChecked &&
                   Check(window, IDC_RC1) == w::kBstUnchecked &&
                   Check(window, IDC_RC2) == w::kBstChecked;
        }));
    });
}

TEST_F(HidrawVmTest, UnplugEndsAWaitingReadAtOnce) {
    const device::OsHandle handle = port.OpenForOverlappedRead(Wide(boardNode));
    ASSERT_NE(handle, device::kInvalidHandle);
    ASSERT_TRUE(port.ReadCaps(handle).has_value());
    Report report(65);
    auto read = std::async(std::launch::async,
                           [&] { return port.ReadReport(handle, report.data(), report.size()); });
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    board.Unplug();
    ASSERT_EQ(read.wait_for(porvik_test::kDeliveryTimeout), std::future_status::ready);
    EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
    port.CloseHandle(handle);
}

TEST_F(HidrawVmTest, WatchNoticesTheBoardLeavingAndArriving) {
    std::mutex mutex;
    std::condition_variable changed;
    int notices = 0;
    auto watch = port.WatchInterfaces([&] {
        std::lock_guard lock(mutex);
        ++notices;
        changed.notify_all();
    });
    ASSERT_NE(watch, nullptr);
    const auto noticeAfter = [&](int seen) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, porvik_test::kDeliveryTimeout,
                                [&] { return notices > seen; });
    };
    board.Unplug();
    ASSERT_TRUE(noticeAfter(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the removal's last notices
    int seen;
    {
        std::lock_guard lock(mutex);
        seen = notices;
    }
    board.Plug();
    EXPECT_TRUE(noticeAfter(seen));
}

TEST_F(HidrawVmTest, UnplugShowsNonConnectionsAndReplugIsGreetedAgain) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(WaitFor(window, [&] { return board.Outputs().size() >= 2; }));
        board.Unplug();
        ASSERT_TRUE(TickUntilStatus(window, u"Non Connections"));
        EXPECT_FALSE(dialog.IsConnected());

        board.ClearOutputs();
        board.Plug();
        ASSERT_NE(board.WaitForNode(kNodeTimeout), "");
        ASSERT_TRUE(TickUntilStatus(window, kConnected));
        ExpectGreetedOnce(window);
    });
}

TEST_F(HidrawVmTest, BootloaderTakesTheBoardAwayAndItIsGreetedOnItsReturn) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        ASSERT_TRUE(WaitFor(window, [&] { return board.Outputs().size() >= 2; }));
        board.ClearOutputs();
        window.Click(w::kIdOk);  // "Boot"
        ASSERT_TRUE(TickUntilStatus(window, u"Non Connections"));
        EXPECT_EQ(board.Outputs(), (std::vector<Report>{TextReport("Boot")}));

        board.ClearOutputs();
        ASSERT_TRUE(TickUntilStatus(window, kConnected));
        ExpectGreetedOnce(window);
    });
}

TEST_F(HidrawVmTest, NodeThisUserMayNotOpenIsExplainedOnce) {
    linux_test::UnprivilegedFiles unprivileged;
    std::vector<std::u16string> notices;
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        ui.OnNextModal([&](headless::Window& notice) {
            notices.push_back(notice.Control(CPermissionNoticeDlg::kTextId).text);
            notice.PressEnter();
        });
        for (int tick = 0; tick < 5; ++tick) {
            window.TimerTick();
        }
        EXPECT_FALSE(dialog.IsConnected());
    });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(Wide(boardNode)), std::u16string::npos);
    EXPECT_NE(notices[0].find(u"packaging/linux/70-porvik.rules"), std::u16string::npos);
    EXPECT_TRUE(board.Outputs().empty());
}

TEST_F(HidrawVmTest, ClosingWhileTheBoardStreamsEndsTheDialog) {
    RunDialog([&](CPorvikDlg&, headless::Window& window) {
        Connect(window);
        window.Click(IDC_CONT_PORT);
        // Replies every 2 ms: the log fills with input replies.
        ASSERT_TRUE(WaitFor(window, [&] {
            const std::u16string log = Text(window, IDC_LOG);
            return std::count(log.begin(), log.end(), u'\n') == 4 && log.ends_with(u"rc=0x00") &&
                   log.starts_with(u"inp ");
        })) << porvik_test::Ascii(Text(window, IDC_LOG));
        EXPECT_EQ(board.Model().Streaming(), sim::StreamSource::Port);
        window.PressEscape();
    });
    // Closing ended the continuous input first.
    EXPECT_EQ(board.Outputs().back(), TextReport("T"));
}

}  // namespace
