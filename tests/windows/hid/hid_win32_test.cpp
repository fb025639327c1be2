#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "../../support/link_health.h"
#include "../../support/text_receiver.h"
#include "device/board_list.h"
#include "device/hid_device.h"
#include "pipe_device.h"
#include "platform/win32/hid_win32.h"

namespace {

using test_support::Receiver;

TEST(Win32Hid, LoadsTheHidLibrary) {
    win32::Win32HidPort port;
    EXPECT_TRUE(port.HidLibraryLoaded());
}

TEST(Win32Hid, SearchEnumeratesThePresentInterfacesAndFindsNoBoardWhenNoneIsPresent) {
    win32::Win32HidPort port;
    EXPECT_TRUE(port.EnumerateInterfaces([](device::HidInterfaceEntry&) { return false; }));
    EXPECT_EQ(device::ListBoards(port, 0x04D8, 0x003F), std::vector<device::BoardListing>{});
}

TEST(Win32Hid, OpenOnAMissingPathFailsAndSendThenFails) {
    win32::Win32HidPort port;
    device::SetHidPort(&port);
    CHidDevice device;
    EXPECT_FALSE(device.Open(u"\\\\?\\hid#vid_04d8&pid_003f#missing", nullptr, nullptr));
    EXPECT_FALSE(device.Send(u"v"));
}

TEST(Win32Hid, ConvertsThroughTheAnsiCodePage) {
    win32::Win32HidPort port;
    const device::BoardTextCodec& codec = port.TextCodec();
    char ansi[4] = {};
    ASSERT_EQ(codec.Encode(u"vvvvv", ansi, sizeof ansi), 4u);
    EXPECT_EQ(std::string(ansi, 4), "vvvv");
    char16_t wide[3] = {};
    ASSERT_EQ(codec.Decode("P 0x12", wide, 3), 3u);
    EXPECT_EQ(std::u16string(wide, 3), u"P 0");
}

// A CHidDevice opened on a named pipe that stands in for the board.
class PipeConnection : public ::testing::Test {
  protected:
    void SetUp() override {
        device::SetHidPort(&port);
        device.emplace();
        ASSERT_TRUE(device->Open(pipe.path(), &receiver, Receiver::Receive));
    }
    void TearDown() override {
        device.reset();
        device::SetHidPort(nullptr);
    }

    PipeDevice pipe;
    PipeAsDevicePort port;
    Receiver receiver;
    std::optional<CHidDevice> device;
};

TEST_F(PipeConnection, ReaderDeliversInOrderAndStopsAtClose) {
    ASSERT_TRUE(device->Send(u"v"));
    std::vector<std::uint8_t> expectedOutput(PipeDevice::kReportLength, 0);
    expectedOutput[1] = 'v';
    EXPECT_EQ(pipe.TakeOutputReport(), expectedOutput);

    const std::vector<std::string> sent = {"P 0x12 0x34", "", "A 0x03ff", "I 0x00"};
    for (const std::string& text : sent) {
        ASSERT_TRUE(pipe.SendInputReport(text));
    }
    const auto texts = receiver.WaitForCount(sent.size());
    // The reader goes on into its next read, which only Close can end.
    port.WaitForReadsStarted(static_cast<int>(sent.size()) + 1);
    device->Close();

    const std::vector<std::u16string> expected = {u"P 0x12 0x34", u"", u"A 0x03ff", u"I 0x00"};
    EXPECT_EQ(texts, expected);
    EXPECT_FALSE(device->Send(u"v"));
    EXPECT_EQ(receiver.WaitForCount(0).size(), sent.size());
}

TEST_F(PipeConnection, DeviceLeavingEndsTheReaderAndLaterWritesFail) {
    ASSERT_TRUE(device->Send(u"v"));
    ASSERT_FALSE(pipe.TakeOutputReport().empty());
    ASSERT_TRUE(pipe.SendInputReport("P 0x00"));
    receiver.WaitForCount(1);

    pipe.Unplug();
    port.WaitForFailedReads(1);
    EXPECT_EQ(HealthOnceMarked(*device), CHidDevice::LinkHealth::Lost);
    EXPECT_FALSE(device->Send(u"g"));
    device->Close();
    EXPECT_EQ(receiver.WaitForCount(0), std::vector<std::u16string>{u"P 0x00"});
}

// Nobody reads the pipe: once its buffer is full, a write is never taken.
TEST_F(PipeConnection, AWriteNeverTakenIsGivenUpAfterItsBound) {
    int written = 0;
    while (written < 32 && device->Send(u"v")) {
        ++written;
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 32);
    EXPECT_EQ(device->Health(), CHidDevice::LinkHealth::Unresponsive);
    // The cancelled write left nothing half-written behind.
    for (int report = 0; report < written; ++report) {
        EXPECT_EQ(pipe.TakeOutputReport().size(), std::size_t{PipeDevice::kReportLength});
    }
    EXPECT_TRUE(pipe.TakeOutputReport().empty());
}

TEST(Win32Hid, WatchesHidInterfaceArrivalsAndRemovals) {
    win32::Win32HidPort port;
    EXPECT_NE(port.WatchInterfaces([] {}), nullptr);
}

// Closing a link from another thread ends a read under way on an idle pipe, as failed. The close
// may come before the reader has issued its read, which the link then refuses without a cancel;
// so it is repeated, each time on a fresh pipe, until a close has cancelled a read.
TEST(Win32HidReader, ReadOnAnIdlePipeEndedFromAnotherThreadFails) {
    PipeAsDevicePort port;
    for (int started = 1; port.CancelledReads() == 0; ++started) {
        PipeDevice pipe;
        const auto link = port.Open(pipe.path());
        ASSERT_NE(link, nullptr);
        std::uint8_t report[PipeDevice::kReportLength];
        auto read =
            std::async(std::launch::async, [&] { return link->ReadReport(report, sizeof report); });
        port.WaitForReadsStarted(started);
        link->Close();
        EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
    }
}

}  // namespace
