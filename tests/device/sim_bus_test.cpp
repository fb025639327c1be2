#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "platform/sim/sim_bus.h"
#include "recording_port.h"

namespace {

const std::u16string kPath = u"\\\\?\\hid#vid_04d8&pid_003f#echo";

// Answers every output report with its own text, from inside the write, as the board model does.
class Echo : public sim::DeviceBehaviour {
  public:
    explicit Echo(sim::SimBus& bus) : bus_(bus) {}
    sim::DeviceId id = 0;
    void OnOutputReport(const sim::Report& report) override { bus_.InjectInputReport(id, report); }

  private:
    sim::SimBus& bus_;
};

TEST(SimBus, ABehaviourMayAnswerFromInsideTheWrite) {
    sim::SimBus bus;
    device::SetHidPort(&bus);
    auto echo = std::make_shared<Echo>(bus);
    echo->id = bus.Attach({{0x04D8, 0x003F}, kPath}, echo);
    Receiver receiver;
    CHidDevice device;
    ASSERT_TRUE(device.Open(kPath, &receiver, Receiver::Receive));
    EXPECT_TRUE(device.Send(u"v"));
    EXPECT_TRUE(device.Send(u"i"));
    receiver.WaitForCount(2);
    device.Close();
    EXPECT_EQ(receiver.Texts(), (std::vector<std::u16string>{u"v", u"i"}));
}

TEST(SimBus, RefusesReportsOfAnotherLengthThanTheDevicesAndClosedHandles) {
    sim::SimBus bus;
    const sim::DeviceId board = bus.Attach({{0x04D8, 0x003F}, kPath, 65, 65});
    const device::OsHandle write = bus.OpenForWrite(kPath);
    const device::OsHandle read = bus.OpenForOverlappedRead(kPath);
    const sim::Report shortReport(64, 0);
    const sim::Report report(65, 0);
    std::uint8_t buffer[64];
    const auto writeReport = [&](device::OsHandle handle, const sim::Report& written) {
        return bus.WriteReport(handle, written.data(), written.size(), std::chrono::seconds(5));
    };
    constexpr auto kWritten = device::WriteOutcome::Written;
    constexpr auto kFailed = device::WriteOutcome::Failed;

    EXPECT_EQ(writeReport(write, shortReport), kFailed);
    EXPECT_EQ(writeReport(read, report), kFailed);
    EXPECT_EQ(bus.ReadReport(read, buffer, sizeof buffer), device::ReadOutcome::Failed);
    EXPECT_EQ(writeReport(write, report), kWritten);
    bus.CloseHandle(write);
    EXPECT_EQ(writeReport(write, report), kFailed);
    EXPECT_EQ(bus.OutputReports(board), std::vector<sim::Report>{report});

    // A handle number is never handed out again, so a closed one stays closed.
    const device::OsHandle reopened = bus.OpenForWrite(kPath);
    EXPECT_NE(reopened, write);
    EXPECT_NE(reopened, read);
    bus.CloseHandle(read);
    std::uint8_t fullBuffer[65];
    EXPECT_EQ(bus.ReadReport(read, fullBuffer, sizeof fullBuffer), device::ReadOutcome::Failed);
}

}  // namespace
