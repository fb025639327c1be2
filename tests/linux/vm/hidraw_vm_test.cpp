// The hidraw port and the main dialog against the kernel's own HID stack: uhid devices played by
// the firmware model, in the VM that testbed/linux/run-vm.sh starts (root, /dev/uhid).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../app/porvik_fixture.h"
#include "../../support/board_text.h"
#include "../blocked_threads.h"
#include "../unprivileged_files.h"
#include "app/permission_notice_dlg.h"
#include "device/board_list.h"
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
    const auto boards = device::ListBoards(port, 0x04D8, 0x003F);
    ASSERT_TRUE(boards.has_value());
    ASSERT_FALSE(boards->empty());
    EXPECT_EQ(boards->front().path, Wide(boardNode));

    const struct {
        std::string node;
        int length;
    } devices[] = {{boardNode, 65}, {decoyNode, 9}};
    for (const auto& [node, length] : devices) {
        const auto link = port.Open(Wide(node));
        ASSERT_NE(link, nullptr) << node;
        const auto caps = link->ReadCaps();
        ASSERT_TRUE(caps.has_value()) << node;
        EXPECT_EQ(caps->inputReportByteLength, length) << node;
        EXPECT_EQ(caps->outputReportByteLength, length) << node;
    }
}

TEST_F(HidrawVmTest, DialogGreetsByteForByteAndShowsTheDecodedReplies) {
    board.Model().SetExternalInputs(sim::Port::C, 0xFF, 0x05);
    const std::string version = sim::BoardFirmware::VersionReply(sim::BoardKind::Virtual);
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

TEST_F(HidrawVmTest, UnplugEndsAWaitingReadAtOnceAndFailsWrites) {
    const auto link = port.Open(Wide(boardNode));
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->ReadCaps().has_value());
    Report report(65);
    std::atomic<pid_t> reader{0};
    auto read = std::async(std::launch::async, [&] {
        reader = gettid();
        return link->ReadReport(report.data(), report.size());
    });
    while (reader == 0) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(linux_test::WaitUntilBlockedReading(reader));
    board.Unplug();
    ASSERT_EQ(read.wait_for(porvik_test::kDeliveryTimeout), std::future_status::ready);
    EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
    const Report command = TextReport("v");
    EXPECT_EQ(link->WriteReport(command.data(), command.size(), CHidDevice::kWriteTimeout),
              device::WriteOutcome::Failed);
}

// Counts the notices of one watch.
class CountedWatch {
  public:
    explicit CountedWatch(device::HidPort& port)
        : watch_(port.WatchInterfaces([this] {
              std::lock_guard lock(mutex_);
              ++notices_;
              changed_.notify_all();
          })) {}
    bool Watching() const { return watch_ != nullptr; }
    bool WaitForNotice() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, porvik_test::kDeliveryTimeout, [&] { return notices_ > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int notices_ = 0;
    std::unique_ptr<device::InterfaceWatch> watch_;
};

TEST_F(HidrawVmTest, WatchNoticesTheBoardLeavingAndArriving) {
    {
        CountedWatch removal(port);
        ASSERT_TRUE(removal.Watching());
        board.Unplug();
        EXPECT_TRUE(removal.WaitForNotice());
    }
    // The kernel sends a node's removal notice before the node leaves sysfs: a watch begun
    // after that can only notice the arrival.
    ASSERT_TRUE(board.WaitForNodeGone(kNodeTimeout));
    CountedWatch arrival(port);
    ASSERT_TRUE(arrival.Watching());
    board.Plug();
    EXPECT_TRUE(arrival.WaitForNotice());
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

// A board whose writes the kernel holds until it answers them, or for 5 s: its output reports go
// as SET_REPORT requests, as usbhid sends them to a board without an interrupt OUT endpoint.
TEST(HidrawSlowBoardTest, HeldWriteMakesTheLinkUnresponsiveAtItsBoundAndCloseDoesNotWaitForIt) {
    linux_hid::HidrawPort port;
    device::SetHidPort(&port);
    std::mutex mutex;
    std::vector<Report> outputs;
    testbed::UhidDevice board(testbed::SlowBoardIdentity(UniqueName("slow")),
                              [&](std::span<const std::uint8_t> report) {
                                  std::lock_guard lock(mutex);
                                  outputs.emplace_back(report.begin(), report.end());
                              });
    ASSERT_TRUE(board.Usable()) << "needs /dev/uhid: run it in the VM";
    ASSERT_TRUE(board.Create());
    const std::string node = board.WaitForNode(kNodeTimeout);
    ASSERT_NE(node, "");
    {
        CHidDevice link;
        ASSERT_TRUE(link.Open(Wide(node), nullptr, [](void*, const char16_t*) {}));
        EXPECT_TRUE(link.Send(u"v"));

        board.HoldRequests(true);
        EXPECT_FALSE(link.Send(u"i"));
        EXPECT_EQ(link.Health(), CHidDevice::LinkHealth::Unresponsive);
        ASSERT_TRUE(board.WaitForHeldRequest(kNodeTimeout));
        link.Close();
        // Close returned with the write still in the kernel: it never waited for the board.
        EXPECT_TRUE(linux_test::SomeThreadBlockedWriting(node));
    }
    board.AnswerHeldRequests();
    // Once the write has ended, every descriptor of the node is closed.
    EXPECT_TRUE(board.WaitUntilClosed(kNodeTimeout));
    std::lock_guard lock(mutex);
    EXPECT_EQ(outputs, (std::vector<Report>{TextReport("v"), TextReport("i")}));
    device::SetHidPort(nullptr);
}

// A board whose reports are numbered (report ID 1), alone on the bus.
class HidrawNumberedBoardTest : public PorvikTest {
  protected:
    HidrawNumberedBoardTest()
        : board(testbed::NumberedBoardIdentity(UniqueName("numbered")),
                [this](std::span<const std::uint8_t> report) {
                    std::lock_guard lock(mutex);
                    outputs.emplace_back(report.begin(), report.end());
                }) {
        device::SetHidPort(&port);
    }

    void SetUp() override {
        ASSERT_TRUE(board.Usable()) << "needs /dev/uhid: run it in the VM";
        ASSERT_TRUE(board.Create());
        node = board.WaitForNode(kNodeTimeout);
        ASSERT_NE(node, "");
    }

    linux_hid::HidrawPort port;
    std::mutex mutex;
    std::vector<Report> outputs;
    testbed::UhidDevice board;
    std::string node;
};

// As on Windows, where the write of report ID 0 fails: the greeting fails, and the board is
// neither shown connected nor sent a command whose first letter it would take for a report ID.
TEST_F(HidrawNumberedBoardTest, DialogNeverShowsItConnectedNorWritesToIt) {
    RunDialog([&](CPorvikDlg& dialog, headless::Window& window) {
        window.TimerTick();
        // The search opened it and, its greeting refused, closed it again.
        ASSERT_TRUE(board.WaitUntilClosed(kNodeTimeout));
        EXPECT_FALSE(dialog.IsConnected());
        EXPECT_NE(Text(window, IDC_STATUS), kConnected);
    });
    std::lock_guard lock(mutex);
    EXPECT_TRUE(outputs.empty());
}

TEST_F(HidrawNumberedBoardTest, InputArrivesWithoutItsReportId) {
    struct Received {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::u16string> texts;
    } received;
    CHidDevice link;
    ASSERT_TRUE(link.Open(Wide(node), &received, [](void* user, const char16_t* text) {
        auto& into = *static_cast<Received*>(user);
        std::lock_guard lock(into.mutex);
        into.texts.emplace_back(text);
        into.changed.notify_all();
    }));
    // Report ID 1, then the payload; the kernel drops a numbered report shorter than declared.
    Report report(65, 0);
    report[0] = 0x01;
    const std::string_view text = "inp adc=0x0123 rb=0x10 rc=0x01";
    std::copy(text.begin(), text.end(), report.begin() + 1);
    ASSERT_TRUE(board.Input(report));
    std::unique_lock lock(received.mutex);
    ASSERT_TRUE(received.changed.wait_for(lock, porvik_test::kDeliveryTimeout,
                                          [&] { return !received.texts.empty(); }));
    EXPECT_EQ(received.texts, std::vector<std::u16string>{u"inp adc=0x0123 rb=0x10 rc=0x01"});
}

}  // namespace
