/*
 * Sends and receives text through a CHidDevice opened on a simulated bus and compares it with the
 * raw report bytes on the other side. Each table row builds its own bus and makes it the HID port
 * before opening the device, so rows share no reports. The output rows read back what the bus
 * recorded; the input rows inject a report, wait for the receiver, close the device and then
 * compare. The last test calls the framing functions directly, with no bus.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/hid_device.h"
#include "device/report_framing.h"
#include "platform/sim/sim_bus.h"
#include "recording_port.h"

namespace {

const std::u16string kPath = u"\\\\?\\hid#vid_04d8&pid_003f#board";

// Copies every byte, zeros included. Callers pass a std::string with an explicit length, because a
// plain literal would end at its first zero, which is often the report id itself.
sim::Report Bytes(std::string_view text) {
    return sim::Report(text.begin(), text.end());
}

struct OutputCase {
    const char* name;
    std::u16string text;
    // Counts the report id byte, so 65 leaves 64 bytes for text and 2 leaves one.
    int outputReportByteLength;
    sim::Report expected;
};

TEST(OutputReport, IsReportIdZeroThenTheTextThenZerosToTheDevicesLength) {
    // Exactly fills the payload of a 65-byte report; with "yz" appended, those two units are the
    // ones cut.
    const std::u16string payloadLong(64, u'x');
    const std::vector<OutputCase> cases = {
        {"v in a 65-byte report", u"v", 65,
         [] {
             sim::Report report(65, 0);
             report[1] = 'v';
             return report;
         }()},
        {"empty text", u"", 65, sim::Report(65, 0)},
        {"one byte shorter than the payload", std::u16string(63, u'x'), 65,
         [] {
             // Bytes 1 to 63 keep their 'x'; clearing byte 64 leaves the single padding zero after
             // a 63-unit text.
             sim::Report report(65, 'x');
             report[0] = 0;
             report[64] = 0;
             return report;
         }()},
        {"as long as the payload: no zero after it", payloadLong, 65,
         [] {
             sim::Report report(65, 'x');
             report[0] = 0;
             return report;
         }()},
        {"longer than the payload: cut", payloadLong + u"yz", 65,
         [] {
             sim::Report report(65, 'x');
             report[0] = 0;
             return report;
         }()},
        {"a one-byte payload", u"s b", 2, Bytes(std::string("\0s", 2))},
        {"a unit outside the code page", u"\u00E9!", 5, Bytes(std::string("\0?!\0\0", 5))},
    };
    for (const OutputCase& test : cases) {
        SCOPED_TRACE(test.name);
        sim::SimBus bus;
        device::SetHidPort(&bus);
        const sim::DeviceId board =
            bus.Attach({{0x04D8, 0x003F}, kPath, 65, test.outputReportByteLength});
        CHidDevice device;
        ASSERT_TRUE(device.Open(kPath, nullptr, nullptr));
        EXPECT_TRUE(device.Send(test.text));
        // Comparing the whole list also proves that one Send writes exactly one report.
        EXPECT_EQ(bus.OutputReports(board), std::vector<sim::Report>{test.expected});
    }
}

struct InputCase {
    const char* name;
    int inputReportByteLength;
    // May be shorter than the declared length: some rows inject 3 or 4 bytes on a 65-byte device.
    sim::Report report;
    std::u16string expected;
};

TEST(InputReport, DeliversThePayloadUpToItsFirstZero) {
    const std::vector<InputCase> cases = {
        {"text then zeros, with bytes after the zero ignored", 65,
         Bytes(std::string("\0P 0x12\0junk", 12)), u"P 0x12"},
        {"report id is ignored", 65, Bytes(std::string("\x07ok\0", 4)), u"ok"},
        {"starting with a zero: an empty text", 65, Bytes(std::string("\0\0zz", 4)), u""},
        {"no zero at all: the whole payload", 9, Bytes(std::string("\0abcdefgh", 9)), u"abcdefgh"},
        {"longer than the conversion buffer: cut to it", 2001,
         [] {
             // Carries 2000 payload bytes and no zero, so the row needs kMaxReceivedUnits to be no
             // more than 2000.
             sim::Report report(2001, 'q');
             report[0] = 0;
             return report;
         }(),
         std::u16string(CHidDevice::kMaxReceivedUnits, u'q')},
        {"a byte outside the code page", 65, Bytes(std::string("\0\xE9!", 3)), u"\uFFFD!"},
    };
    for (const InputCase& test : cases) {
        SCOPED_TRACE(test.name);
        sim::SimBus bus;
        device::SetHidPort(&bus);
        const sim::DeviceId board =
            bus.Attach({{0x04D8, 0x003F}, kPath, test.inputReportByteLength, 65});
        Receiver receiver;
        CHidDevice device;
        ASSERT_TRUE(device.Open(kPath, &receiver, Receiver::Receive));
        bus.InjectInputReport(board, test.report);
        receiver.WaitForCount(1);
        device.Close();
        EXPECT_EQ(receiver.Texts(), std::vector<std::u16string>{test.expected});
    }
}

TEST(InputReport, ReportsAreDeliveredInTheOrderTheyArrive) {
    sim::SimBus bus;
    device::SetHidPort(&bus);
    const sim::DeviceId board = bus.Attach({{0x04D8, 0x003F}, kPath});
    Receiver receiver;
    CHidDevice device;
    ASSERT_TRUE(device.Open(kPath, &receiver, Receiver::Receive));
    std::vector<std::u16string> sent;
    // Nothing waits between injections, so reports can pile up; the number in each text makes a
    // lost, repeated or swapped one show.
    for (int i = 0; i < 200; ++i) {
        const std::string text = "I " + std::to_string(i);
        bus.InjectInputReport(board, Bytes(std::string(1, '\0') + text));
        sent.emplace_back(text.begin(), text.end());
    }
    receiver.WaitForCount(sent.size());
    device.Close();
    EXPECT_EQ(receiver.Texts(), sent);
}

TEST(ReportFraming, ReportsTooShortForAPayloadCarryNoText) {
    EXPECT_TRUE(device::BuildOutputReport("v", 0).empty());
    EXPECT_TRUE(device::BuildOutputReport("v", -1).empty());
    // One byte holds the id and leaves an empty payload.
    const std::uint8_t reportIdOnly[] = {0};
    EXPECT_EQ(device::InputReportText(reportIdOnly), "");
    EXPECT_EQ(device::InputReportText({}), "");
}

}  // namespace
