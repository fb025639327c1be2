/*
 * Checks the simulated bus itself: that a device's behaviour can inject an input report while an
 * output report is still being written, and that links refuse wrong lengths and use after closing.
 * The first test goes through CHidDevice, the second drives the links directly.
 */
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
    // Filled in after Attach, which takes the behaviour and only then returns the id; it must be
    // set before the first Send.
    sim::DeviceId id = 0;
    // Re-enters the bus during a write, so this would deadlock if the bus held a non-recursive
    // lock around the call.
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

TEST(SimBus, RefusesReportsOfAnotherLengthThanTheDevicesAndClosedLinks) {
    sim::SimBus bus;
    const sim::DeviceId board = bus.Attach({{0x04D8, 0x003F}, kPath, 65, 65});
    auto link = bus.Open(kPath);
    ASSERT_TRUE(link);
    const sim::Report shortReport(64, 0);
    const sim::Report report(65, 0);
    // One byte short of the 65-byte input report, so the read fails at once instead of waiting for
    // input.
    std::uint8_t buffer[64];
    const auto writeReport = [&](device::HidLink& to, const sim::Report& written) {
        return to.WriteReport(written.data(), written.size(), std::chrono::seconds(5));
    };
    constexpr auto kWritten = device::WriteOutcome::Written;
    constexpr auto kFailed = device::WriteOutcome::Failed;

    EXPECT_EQ(writeReport(*link, shortReport), kFailed);
    EXPECT_EQ(link->ReadReport(buffer, sizeof buffer), device::ReadOutcome::Failed);
    EXPECT_EQ(writeReport(*link, report), kWritten);
    link->Close();
    EXPECT_EQ(writeReport(*link, report), kFailed);
    // Only the write of the right length, made before Close, was recorded.
    EXPECT_EQ(bus.OutputReports(board), std::vector<sim::Report>{report});

    // A closed link stays closed while a new one to the same device works.
    const auto reopened = bus.Open(kPath);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(writeReport(*reopened, report), kWritten);
    // Full length, so the failure below comes from the closed link and not from the buffer size.
    std::uint8_t fullBuffer[65];
    EXPECT_EQ(link->ReadReport(fullBuffer, sizeof fullBuffer), device::ReadOutcome::Failed);
    // Close does not lower this count: the closed link is still included.
    EXPECT_EQ(bus.OpenHandleCount(), 2);
}

}  // namespace
