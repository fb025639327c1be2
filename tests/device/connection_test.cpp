/*
 * Runs CHidDevice on a simulated bus through a port that logs opens, reads and closes and can be
 * told to fail. Tests first wait for a logged event such as "read-waits", which puts the reader
 * thread in a known state, then send, unplug, break or close, and compare the log, the open handle
 * count and the reports that reached the board. The port has to be installed with SetHidPort
 * before a device is opened, and port, bus and receiver have to outlive the device, whose reader
 * thread uses them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/board_text.h"
#include "../support/link_health.h"
#include "device/board_list.h"
#include "device/hid_device.h"
#include "platform/sim/sim_bus.h"
#include "recording_port.h"

namespace {

const std::u16string kPathA = u"\\\\?\\hid#vid_04d8&pid_003f#a";
const std::u16string kPathB = u"\\\\?\\hid#vid_04d8&pid_003f#b";

using test_support::TextReport;

class Connection : public ::testing::Test {
  protected:
    // CHidDevice is constructed without a port and relies on the one set here, so each test
    // installs its own in place of the one that died with the test before.
    void SetUp() override { device::SetHidPort(&port); }

    // A report length counts the report id byte, so 65 leaves 64 bytes of payload.
    sim::DeviceId Attach(const std::u16string& path, int inputLength = 65, int outputLength = 65) {
        return bus.Attach({{0x04D8, 0x003F}, path, inputLength, outputLength});
    }

    // The port refers to the bus and so follows it. Devices are locals of the test bodies and are
    // gone, readers included, before these members are destroyed.
    sim::SimBus bus;
    RecordingPort port{bus};
    Receiver receiver;
};

TEST_F(Connection, FailedOpenLeavesNoHandleOpenAndStartsNoReader) {
    struct FailureCase {
        const char* name;
        std::function<void(sim::DeviceId)> arrange;
        std::u16string path;
    };
    const std::vector<FailureCase> cases = {
        {"no device at the path", [](sim::DeviceId) {}, u"missing"},
        {"both opens refused", [this](sim::DeviceId id) { bus.SetOpenFails(id, true); }, kPathA},
        {"gone between the write and the read open",
         [this](sim::DeviceId id) { bus.SetLeaving(id, sim::Leaving::BetweenOpens); }, kPathA},
        {"capabilities unreadable", [this](sim::DeviceId) { port.failCaps = true; }, kPathA},
        {"HID library missing", [this](sim::DeviceId) { bus.SetHidLibraryLoaded(false); }, kPathA},
    };
    // All cases share one bus and port. A fault set on a board goes with that board when it is
    // detached, while the switches for the whole port or bus are put back by hand at the end of
    // each round.
    for (const FailureCase& test : cases) {
        SCOPED_TRACE(test.name);
        const sim::DeviceId board = Attach(kPathA);
        test.arrange(board);
        {
            CHidDevice device;
            EXPECT_FALSE(device.Open(test.path, &receiver, Receiver::Receive));
            // In the case that fails between the two opens, this shows that the handle opened
            // first was closed again.
            EXPECT_EQ(bus.OpenHandleCount(), 0);
            EXPECT_FALSE(device.Send(u"v"));
        }
        EXPECT_TRUE(bus.OutputReports(board).empty());
        // The log is not cleared between rounds, so zero here covers this case and those before
        // it.
        EXPECT_EQ(port.Count("read-waits"), 0);
        bus.Detach(board);
        port.failCaps = false;
        bus.SetHidLibraryLoaded(true);
    }
}

TEST_F(Connection, SendBeforeOpenWritesNothing) {
    const sim::DeviceId board = Attach(kPathA);
    CHidDevice device;
    EXPECT_FALSE(device.Send(u"v"));
    EXPECT_TRUE(bus.OutputReports(board).empty());
}

TEST(Reopen, OpenOnAnOpenDeviceClosesTheOldOneAndWaitsForItsReaderFirst) {
    for (const std::u16string& secondPath : {kPathA, kPathB}) {
        SCOPED_TRACE(secondPath == kPathA ? "same path" : "another path");
        sim::SimBus bus;
        RecordingPort port{bus};
        device::SetHidPort(&port);
        const sim::DeviceId a = bus.Attach({{0x04D8, 0x003F}, kPathA});
        const sim::DeviceId b = bus.Attach({{0x04D8, 0x003F}, kPathB});
        Receiver receiver;
        CHidDevice device;
        ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive));
        // Without this wait the second Open could close the device before the reader had begun to
        // read, and the log below would vary from run to run.
        port.WaitFor("read-waits");
        ASSERT_TRUE(device.Open(secondPath, &receiver, Receiver::Receive));
        // The first "read-waits" is still in the log, so the new reader is the second one.
        port.WaitFor("read-waits", 2);

        // "read-failed" ahead of the second "open" is the proof that the old reader had ended
        // before anything new was opened.
        const std::vector<std::string> expected = {"open",        "read-waits", "close",
                                                   "read-failed", "open",       "read-waits"};
        EXPECT_EQ(port.Log(), expected);
        // One open device holds a write and a read handle; 4 would mean that the old pair had
        // leaked.
        EXPECT_EQ(bus.OpenHandleCount(), 2);

        const sim::DeviceId opened = secondPath == kPathA ? a : b;
        bus.InjectInputReport(opened, TextReport("fresh"));
        receiver.WaitForCount(1);
        EXPECT_TRUE(device.Send(u"v"));
        EXPECT_EQ(bus.OutputTexts(opened), std::vector<std::string>{"v"});
        device.Close();
        // The texts are compared after Close, when no reader is left that could still add one.
        EXPECT_EQ(receiver.Texts(), std::vector<std::u16string>{u"fresh"});
    }
}

TEST_F(Connection, RemovalEndsTheReaderAndLeavesTheHandlesOpenUntilClose) {
    const sim::DeviceId board = Attach(kPathA);
    CHidDevice device;
    ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive));
    port.WaitFor("read-waits");
    bus.Detach(board);
    port.WaitFor("read-failed");
    EXPECT_EQ(HealthOnceMarked(device), CHidDevice::LinkHealth::Lost);

    EXPECT_FALSE(device.Send(u"v"));
    EXPECT_EQ(bus.OpenHandleCount(), 2);
    // Still one wait: the reader ended at the failure and did not try to read again.
    EXPECT_EQ(port.Count("read-waits"), 1);
    device.Close();
    EXPECT_EQ(bus.OpenHandleCount(), 0);
    // A broken link is not written to: the bus, which keeps writes to a board that has gone as
    // attempts, saw none.
    EXPECT_TRUE(bus.OutputTexts(board).empty());
}

// A link broken under a device that is still present says so, and is not written to again;
// closing and opening it again makes it alive.
TEST(LinkHealth, WhatBreaksALinkMarksItUntilItIsOpenedAgain) {
    using Health = CHidDevice::LinkHealth;
    // Built anew for each case, so no fault or log entry carries over to the next.
    struct Fixture {
        sim::SimBus bus;
        RecordingPort port{bus};
        sim::DeviceId board = bus.Attach({{0x04D8, 0x003F}, kPathA});
    };
    struct BreakCase {
        const char* name;
        std::function<void(Fixture&, CHidDevice&)> breakLink;
        Health broken;
    };
    const std::vector<BreakCase> cases = {
        {"the read fails",
         [](Fixture& f, CHidDevice&) {
             f.bus.FailReadsOnOpenHandles(f.board);
             // The failure is found on the reader thread, so the case waits for that thread to end
             // before the health is checked.
             f.port.WaitForReaderEnd();
         },
         Health::Lost},
        {"a write fails",
         [](Fixture& f, CHidDevice& device) {
             f.port.failWrites = true;
             EXPECT_FALSE(device.Send(u"g"));
             // The fault is lifted at once, so that the next Send can only be refused because the
             // link is marked broken, not because the port still fails.
             f.port.failWrites = false;
         },
         Health::Lost},
        {"the device takes no report within the bound",
         [](Fixture& f, CHidDevice& device) {
             f.bus.SetTakesReports(f.board, false);
             EXPECT_FALSE(device.Send(u"g"));
             f.bus.SetTakesReports(f.board, true);
         },
         Health::Unresponsive},
        // The board then left or was reset: the link stays known as one that takes no reports.
        {"the device takes no report within the bound, then the read fails",
         [](Fixture& f, CHidDevice& device) {
             f.bus.SetTakesReports(f.board, false);
             EXPECT_FALSE(device.Send(u"g"));
             f.bus.SetTakesReports(f.board, true);
             f.bus.FailReadsOnOpenHandles(f.board);
             f.port.WaitForReaderEnd();
         },
         Health::Unresponsive},
    };
    for (const BreakCase& test : cases) {
        SCOPED_TRACE(test.name);
        Fixture fixture;
        device::SetHidPort(&fixture.port);
        Receiver receiver;
        CHidDevice device;
        EXPECT_EQ(device.Health(), Health::Closed);
        // Atomic because the callback may run on the reader thread, when a read fails, or on this
        // one, when Send fails.
        std::atomic<int> toldBroken = 0;
        ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive, [&] { ++toldBroken; }));
        fixture.port.WaitFor("read-waits");
        EXPECT_EQ(device.Health(), Health::Alive);

        test.breakLink(fixture, device);
        EXPECT_EQ(device.Health(), test.broken);
        EXPECT_FALSE(device.Send(u"v"));
        // Neither the "g" that failed nor the "v" that was refused reached the board.
        EXPECT_TRUE(fixture.bus.OutputReports(fixture.board).empty());
        // Told once, by whichever thread found it broken first.
        EXPECT_EQ(toldBroken, 1);

        device.Close();
        EXPECT_EQ(device.Health(), Health::Closed);
        // Closing is not a break, so the callback is not called again.
        EXPECT_EQ(toldBroken, 1);
        ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive));
        EXPECT_EQ(device.Health(), Health::Alive);
        EXPECT_TRUE(device.Send(u"v"));
        // Only "v" arrives: a report that failed on the broken link is not kept and sent after the
        // reopen.
        EXPECT_EQ(fixture.bus.OutputTexts(fixture.board), std::vector<std::string>{"v"});
    }
}

TEST_F(Connection, DestructionWithAReaderRunningReturnsOnlyAfterItStopped) {
    Attach(kPathA);
    {
        CHidDevice device;
        ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive));
        port.WaitFor("read-waits");
    }
    // Checked without waiting, so the destructor itself must have seen the reader out.
    EXPECT_EQ(port.Count("read-failed"), 1);
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

// The receive function holds the reader inside a delivery until Close has begun.
TEST_F(Connection, CloseDuringADeliveryDoesNotDeadlockAndDeliversNothingMore) {
    const sim::DeviceId board = Attach(kPathA);
    // Shared by the test thread and the reader under its mutex. Both flags only go from false to
    // true, so a waiter that comes late still sees them.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool delivering = false;
        bool closing = false;
        int deliveries = 0;
    } gate;
    // Runs inside device.Close() and frees the reader held in its delivery. If Close waited for
    // the reader before closing through the port, each would wait for the other forever.
    port.onClose = [&gate] {
        std::lock_guard lock(gate.mutex);
        gate.closing = true;
        gate.changed.notify_all();
    };
    // Captures nothing, so that it converts to a plain function pointer; the gate arrives through
    // the user pointer given to Open.
    const HidReceiveProc blockUntilClosing = [](void* user, const char16_t*) {
        auto& gate = *static_cast<Gate*>(user);
        std::unique_lock lock(gate.mutex);
        ++gate.deliveries;
        gate.delivering = true;
        gate.changed.notify_all();
        gate.changed.wait(lock, [&] { return gate.closing; });
    };

    CHidDevice device;
    ASSERT_TRUE(device.Open(kPathA, &gate, blockUntilClosing));
    bus.InjectInputReport(board, TextReport("first"));
    // Sent so that a report is pending while the first is held; a count of 1 at the end shows it
    // was dropped.
    bus.InjectInputReport(board, TextReport("second"));
    {
        // Close must not start before the reader is inside the receive function, or the test would
        // miss the case it is for.
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.delivering; });
    }
    device.Close();

    // Read without the lock, which is sound only because Close has waited for the reader to end.
    EXPECT_EQ(gate.deliveries, 1);
    EXPECT_EQ(bus.OpenHandleCount(), 0);
}

TEST_F(Connection, SearchingWhileOpenLeavesTheConnectionWorking) {
    const sim::DeviceId board = Attach(kPathA);
    CHidDevice device;
    ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive));
    port.WaitFor("read-waits");

    // The search goes through the same port while the device holds its handles; an open board must
    // still be listed.
    const auto boards = device::ListBoards(port, 0x04D8, 0x003F);
    ASSERT_TRUE(boards.has_value());
    ASSERT_EQ(boards->size(), 1u);
    EXPECT_EQ(boards->front().path, kPathA);

    EXPECT_TRUE(device.Send(u"g"));
    bus.InjectInputReport(board, TextReport("P 0x00"));
    receiver.WaitForCount(1);
    EXPECT_EQ(bus.OutputTexts(board), std::vector<std::string>{"g"});
    EXPECT_EQ(receiver.Texts(), std::vector<std::u16string>{u"P 0x00"});
}

TEST(PayloadLengths, NoPayloadMeansNoSendOrNoReaderButTheOtherDirectionWorks) {
    struct LengthCase {
        const char* name;
        int inputLength;
        int outputLength;
    };
    for (const LengthCase test :
         {LengthCase{"no input payload (1)", 1, 65}, LengthCase{"no input report (0)", 0, 65},
          LengthCase{"no output payload (1)", 65, 1}, LengthCase{"no output report (0)", 65, 0}}) {
        SCOPED_TRACE(test.name);
        sim::SimBus bus;
        RecordingPort port{bus};
        device::SetHidPort(&port);
        const sim::DeviceId board =
            bus.Attach({{0x04D8, 0x003F}, kPathA, test.inputLength, test.outputLength});
        Receiver receiver;
        CHidDevice device;
        ASSERT_TRUE(device.Open(kPathA, &receiver, Receiver::Receive));
        // Length 1 is the report id byte alone and 0 is no report at all, so payload starts at 2.
        const bool hasOutput = test.outputLength > 1;
        EXPECT_EQ(device.Send(u"v"), hasOutput);
        // Without an input payload no reader runs, and waiting for a delivery would never end.
        if (test.inputLength > 1) {
            bus.InjectInputReport(board, TextReport("P"));
            receiver.WaitForCount(1);
        }
        device.Close();
        EXPECT_EQ(port.Count("read-waits") > 0, test.inputLength > 1);
        EXPECT_EQ(bus.OutputReports(board).size(), hasOutput ? 1u : 0u);
    }
}

}  // namespace
