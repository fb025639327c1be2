// The hidraw port against a sysfs tree and device files of the test's own: the search, the
// reader on a FIFO standing in for a node, writes and permission refusals.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "../support/board_text.h"
#include "device/hid_device.h"
#include "fake_system.h"
#include "platform/linux/hidraw_port.h"
#include "unprivileged_files.h"

namespace {

namespace fs = std::filesystem;
using linux_hid::HidrawPort;
using linux_test::FakeSystem;

constexpr auto kDeadlockLimit = std::chrono::seconds(10);
constexpr auto kWriteTimeout = std::chrono::milliseconds(500);

using test_support::Wide;

class HidrawPortTest : public ::testing::Test {
  protected:
    HidrawPortTest() : port(fake.Sys().string(), fake.Dev().string()) {}

    FakeSystem fake;
    HidrawPort port;
};

TEST_F(HidrawPortTest, SearchGivesWindowsHardwareIdsInNodeOrderAndFindsTheBoard) {
    fake.AddNode("hidraw10", "HID_ID=0005:000004D8:0000003F\n");
    fake.AddNode("hidraw2", "DRIVER=hid-generic\nHID_ID=0003:000004D8:00000040\nHID_NAME=x\n");
    fake.AddNode("hidraw1", "HID_ID=0003:000004d8:0000003f\n");
    fake.AddNode("hidraw0", "HID_ID=0003:0000046D:0000C52B\n");
    fake.AddNode("hidraw3", "HID_NAME=no id line\n");
    fs::create_directories(fake.Sys() / "hidraw4");  // no uevent at all
    fake.AddNode("mouse0", "HID_ID=0003:000004D8:0000003F\n");

    std::vector<std::pair<std::optional<std::u16string>, std::u16string>> seen;
    ASSERT_TRUE(port.EnumerateInterfaces([&](device::HidInterfaceEntry& entry) {
        seen.emplace_back(entry.ReadHardwareIds(), *entry.ReadDevicePath());
        return false;
    }));
    using Ids = std::optional<std::u16string>;
    const std::vector<std::pair<Ids, std::u16string>> expected = {
        {Ids(std::u16string(u"HID\\VID_046D&PID_C52B\0", 22)), Wide(fake.DevicePath("hidraw0"))},
        {Ids(std::u16string(u"HID\\VID_04D8&PID_003F\0", 22)), Wide(fake.DevicePath("hidraw1"))},
        {Ids(std::u16string(u"HID\\VID_04D8&PID_0040\0", 22)), Wide(fake.DevicePath("hidraw2"))},
        {std::nullopt, Wide(fake.DevicePath("hidraw3"))},
        {std::nullopt, Wide(fake.DevicePath("hidraw4"))},
        {Ids(std::u16string(u"HID\\VID_04D8&PID_003F\0", 22)), Wide(fake.DevicePath("hidraw10"))},
    };
    EXPECT_EQ(seen, expected);

    device::SetHidPort(&port);
    CHidDevice link;
    std::u16string path;
    EXPECT_EQ(link.FindDevices(0x04D8, 0x003F, &path), 1);
    EXPECT_EQ(path, Wide(fake.DevicePath("hidraw1")));
    device::SetHidPort(nullptr);
}

TEST_F(HidrawPortTest, MissingHidrawClassIsAnEmptyBus) {
    HidrawPort withoutClass((fake.Sys() / "absent").string(), fake.Dev().string());
    int visited = 0;
    EXPECT_TRUE(withoutClass.EnumerateInterfaces([&](device::HidInterfaceEntry&) {
        ++visited;
        return false;
    }));
    EXPECT_EQ(visited, 0);
}

// A FIFO in place of a node: what its writer end sends, the reader reads as one report.
class HidrawReaderTest : public HidrawPortTest {
  protected:
    HidrawReaderTest() {
        node = fake.DevicePath("hidraw0");
        EXPECT_EQ(mkfifo(node.c_str(), 0600), 0);
        readHandle = port.OpenForOverlappedRead(Wide(node));
        EXPECT_NE(readHandle, device::kInvalidHandle);
    }
    ~HidrawReaderTest() override {
        port.CloseHandle(readHandle);
        if (board >= 0) {
            close(board);
        }
    }

    std::future<device::ReadOutcome> StartRead(std::vector<std::uint8_t>& buffer) {
        return std::async(std::launch::async, [this, &buffer] {
            return port.ReadReport(readHandle, buffer.data(), buffer.size());
        });
    }

    std::string node;
    device::OsHandle readHandle = device::kInvalidHandle;
    int board = -1;
};

TEST_F(HidrawReaderTest, UnnumberedReportGetsAZeroReportIdAndNothingOfAnEarlierOne) {
    board = open(node.c_str(), O_WRONLY);
    ASSERT_GE(board, 0);
    std::vector<std::uint8_t> buffer(65, 0xEE);
    auto read = StartRead(buffer);
    ASSERT_EQ(write(board, "inp adc=0x0123", 14), 14);
    ASSERT_EQ(read.wait_for(kDeadlockLimit), std::future_status::ready);
    ASSERT_EQ(read.get(), device::ReadOutcome::Completed);
    std::vector<std::uint8_t> expected(65, 0);
    std::copy_n("inp adc=0x0123", 14, expected.begin() + 1);
    EXPECT_EQ(buffer, expected);
}

TEST_F(HidrawReaderTest, CloseWakesAWaitingReader) {
    board = open(node.c_str(), O_WRONLY);
    ASSERT_GE(board, 0);
    std::vector<std::uint8_t> buffer(65);
    auto read = StartRead(buffer);
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    port.CloseHandle(readHandle);
    ASSERT_EQ(read.wait_for(kDeadlockLimit), std::future_status::ready);
    EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
    // A closed handle fails at once, and closing it again does nothing.
    EXPECT_EQ(port.ReadReport(readHandle, buffer.data(), buffer.size()),
              device::ReadOutcome::Failed);
    port.CloseHandle(readHandle);
}

TEST_F(HidrawReaderTest, HangUpEndsTheReader) {
    board = open(node.c_str(), O_WRONLY);
    ASSERT_GE(board, 0);
    std::vector<std::uint8_t> buffer(65);
    auto read = StartRead(buffer);
    close(board);
    board = -1;
    ASSERT_EQ(read.wait_for(kDeadlockLimit), std::future_status::ready);
    EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
}

TEST_F(HidrawReaderTest, WriteSendsTheWholeReportWithItsIdFirstAndIsBounded) {
    // The test reads what is written through a descriptor of its own.
    const int reader = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const device::OsHandle writeHandle = port.OpenForWrite(Wide(node));
    ASSERT_NE(writeHandle, device::kInvalidHandle);
    std::vector<std::uint8_t> report(65, 0);
    report[1] = 'v';
    EXPECT_EQ(port.WriteReport(writeHandle, report.data(), report.size(), kWriteTimeout),
              device::WriteOutcome::Written);
    std::vector<std::uint8_t> arrived(100);
    arrived.resize(static_cast<std::size_t>(
        std::max<ssize_t>(read(reader, arrived.data(), arrived.size()), 0)));
    EXPECT_EQ(arrived, report);

    // Nobody takes reports any more: once the node is full, a write gives up at its timeout.
    device::WriteOutcome outcome = device::WriteOutcome::Written;
    for (int i = 0; i < 100000 && outcome == device::WriteOutcome::Written; ++i) {
        outcome = port.WriteReport(writeHandle, report.data(), report.size(),
                                   std::chrono::milliseconds(10));
    }
    EXPECT_EQ(outcome, device::WriteOutcome::TimedOut);

    port.CloseHandle(writeHandle);
    EXPECT_EQ(port.WriteReport(writeHandle, report.data(), report.size(), kWriteTimeout),
              device::WriteOutcome::Failed);
    close(reader);
}

TEST_F(HidrawPortTest, PermissionNoticeNamesTheRefusedNodeAndTheRule) {
    const std::string node = fake.DevicePath("hidraw5");
    std::ofstream(node).put('x');
    ASSERT_EQ(chmod(node.c_str(), 0), 0);
    {
        linux_test::UnprivilegedFiles unprivileged;
        EXPECT_EQ(port.OpenForWrite(Wide(node)), device::kInvalidHandle);
    }
    const std::u16string notice = port.PermissionNotice(Wide(node));
    EXPECT_NE(notice.find(Wide(node)), std::u16string::npos);
    EXPECT_NE(notice.find(u"packaging/linux/70-porvik.rules"), std::u16string::npos);
    EXPECT_EQ(port.PermissionNotice(Wide(fake.DevicePath("hidraw6"))), u"");

    // A node that is missing is no matter of permission, and it replaces the refusal.
    EXPECT_EQ(port.OpenForWrite(Wide(fake.DevicePath("hidraw6"))), device::kInvalidHandle);
    EXPECT_EQ(port.PermissionNotice(Wide(node)), u"");
    EXPECT_EQ(port.PermissionNotice(Wide(fake.DevicePath("hidraw6"))), u"");
}

}  // namespace
