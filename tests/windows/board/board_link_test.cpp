// The real HID backend against a virtual board that Wine's own HID stack serves, with two decoys
// (other HID devices) ahead of it. Runs under scripts/with-board.sh --decoys 2.
#include <gtest/gtest.h>

#include <windows.h>

#include <hidsdi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../../support/text_receiver.h"
#include "board_command.h"
#include "board_server_link.h"
#include "device/board_list.h"
#include "device/hid_device.h"
#include "device/report_framing.h"
#include "platform/win32/hid_win32.h"

namespace {

using namespace std::chrono_literals;
using board_test::Board;
using test_support::Receiver;

constexpr auto kDeadline = 10s;
constexpr int kBoardPayload = 64;

std::u16string Lowered(std::u16string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char16_t unit) {
        return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    });
    return text;
}

// How many input reports the system keeps for a link's read handle, asked of the hid.dll the port
// uses.
ULONG InputBuffers(const device::HidLink& link) {
    const HANDLE readHandle = dynamic_cast<const win32::Win32HidLink&>(link).ReadHandle();
    const auto getCount =
        reinterpret_cast<decltype(&HidD_GetNumInputBuffers)>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"hid.dll"), "HidD_GetNumInputBuffers")));
    ULONG count = 0;
    return getCount != nullptr && getCount(readHandle, &count) ? count : 0;
}

class BoardLinkTest : public ::testing::Test {
  protected:
    void SetUp() override { device::SetHidPort(&port); }
    void TearDown() override {
        // A test that stopped midway leaves the board plugged and taking reports for the next one.
        testbed::SendBoardCommand("stall-writes 1 off");
        testbed::SendBoardCommand("shape 1 64 64");
        testbed::SendBoardCommand("plug 1");
        device::SetHidPort(nullptr);
    }

    std::u16string FindBoard() {
        const auto boards = device::ListBoards(port, 0x04D8, 0x003F);
        return boards && !boards->empty() ? boards->front().path : std::u16string();
    }

    win32::Win32HidPort port;
};

TEST_F(BoardLinkTest, SearchFindsTheBoardBehindTheDecoysAndNothingOnceItIsUnplugged) {
    std::vector<std::optional<device::HidIds>> ids;
    std::vector<std::u16string> paths;
    ASSERT_TRUE(port.EnumerateInterfaces([&](device::HidInterfaceEntry& entry) {
        ids.push_back(entry.ReadIds());
        paths.push_back(Lowered(entry.ReadDevicePath().value_or(u"")));
        return false;
    }));
    const auto position = [&](device::HidIds wanted) {
        return std::find(ids.begin(), ids.end(), wanted) - ids.begin();
    };
    const auto board = position({0x04D8, 0x003F});
    ASSERT_LT(board, static_cast<std::ptrdiff_t>(ids.size()));
    EXPECT_LT(position({0x046D, 0xC52B}), board);
    EXPECT_LT(position({0x04D8, 0x003E}), board);

    const std::u16string path = FindBoard();
    EXPECT_EQ(Lowered(path), paths[static_cast<std::size_t>(board)]);
    EXPECT_NE(Lowered(path).find(u"vid_04d8&pid_003f"), std::u16string::npos);

    auto link = port.Open(path);
    ASSERT_NE(link, nullptr);
    const std::optional<device::HidCaps> caps = link->ReadCaps();
    // Room for half a second of reports at the board's fastest, for a reader held up.
    EXPECT_EQ(InputBuffers(*link), 512u);
    link.reset();
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(caps->inputReportByteLength, 65);
    EXPECT_EQ(caps->outputReportByteLength, 65);

    // Wine keeps the unplugged board's device record among the present ones: it must not match.
    ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
    EXPECT_EQ(FindBoard(), u"");

    ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    const std::u16string replugged = FindBoard();
    EXPECT_NE(Lowered(replugged).find(u"vid_04d8&pid_003f"), std::u16string::npos);
    EXPECT_NE(replugged, path) << "the board came back as a new device";
}

// Boards whose report descriptor declares other reports: the lengths that Wine's HID stack
// gives, each counting the report-ID byte, 0 for a report the board does not have. The last row
// is a board's own, so that the board is left as the other tests expect it.
TEST_F(BoardLinkTest, CapsGiveTheReportLengthsThatTheDescriptorDeclares) {
    struct Case {
        const char* shape;  // the controller's "shape 1 IN OUT [ID]" arguments
        int inputReportByteLength;
        int outputReportByteLength;
    };
    const Case cases[] = {
        {"1 1", 2, 2},
        {"2 2", 3, 3},
        {"63 63", 64, 64},
        {"65 65", 66, 66},
        {"1025 1025", 1026, 1026},
        {"64 0", 65, 0},
        {"0 64", 0, 65},
        {"0 0", 0, 0},
        {"64 64 3", 65, 65},
        {"64 64", 65, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("shape ") + c.shape);
        ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        ASSERT_NO_FATAL_FAILURE(Board(std::string("shape 1 ") + c.shape));
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
        const std::u16string path = FindBoard();
        ASSERT_FALSE(path.empty());
        auto link = port.Open(path);
        ASSERT_NE(link, nullptr);
        const std::optional<device::HidCaps> caps = link->ReadCaps();
        link.reset();
        ASSERT_TRUE(caps.has_value());
        EXPECT_EQ(caps->inputReportByteLength, c.inputReportByteLength);
        EXPECT_EQ(caps->outputReportByteLength, c.outputReportByteLength);
    }
}

TEST_F(BoardLinkTest, WritesReachTheFirmwareAndRepliesComeBackAcrossUnplugAndReplug) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first plug" : "after replug");
        const std::u16string path = FindBoard();
        ASSERT_FALSE(path.empty());
        const auto earlier = testbed::BoardOutputs(1);
        ASSERT_TRUE(earlier.has_value());

        Receiver receiver;
        CHidDevice link;
        ASSERT_TRUE(link.Open(path, &receiver, &Receiver::Receive));
        ASSERT_TRUE(link.Send(u"v"));
        const auto texts = receiver.WaitForCount(1);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].substr(0, 4), u"ver ");

        // The firmware got the whole payload as the program framed it.
        const auto outputs = testbed::BoardOutputs(1);
        ASSERT_TRUE(outputs.has_value());
        ASSERT_EQ(outputs->size(), earlier->size() + 1);
        const std::vector<std::uint8_t> framed = device::BuildOutputReport("v", kBoardPayload);
        EXPECT_EQ(outputs->back(), std::vector<std::uint8_t>(framed.begin() + 1, framed.end()));
        link.Close();

        // A read waiting when the board goes away fails, and so does a later write.
        const auto opened = port.Open(path);
        ASSERT_NE(opened, nullptr);
        auto waiting = std::async(std::launch::async, [&] {
            std::vector<std::uint8_t> report(65);
            return opened->ReadReport(report.data(), report.size());
        });
        ASSERT_EQ(waiting.wait_for(200ms), std::future_status::timeout) << "nothing was sent";
        ASSERT_NO_FATAL_FAILURE(Board("unplug 1"));
        ASSERT_EQ(waiting.wait_for(kDeadline), std::future_status::ready)
            << "the read still waits after the unplug";
        EXPECT_EQ(waiting.get(), device::ReadOutcome::Failed);
        const std::vector<std::uint8_t> report = device::BuildOutputReport("v", kBoardPayload);
        EXPECT_EQ(opened->WriteReport(report.data(), report.size(), CHidDevice::kWriteTimeout),
                  device::WriteOutcome::Failed);
        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
    }
}

// A board that stops taking reports: the backend gives its write up after the bound. Wine's
// hidclass does not pass a cancel on to the board, so the writes stay pending until the board
// takes reports again (it then gets them in order) or leaves the bus (they fail). Either way the
// board takes reports afterwards. On an unplug Wine's server fails the removed device's pending
// requests by itself, so that half shows that the unplug goes through with writes held, not that
// the board completes them.
TEST_F(BoardLinkTest, WritesToAStalledBoardAreGivenUpAndEndWhenItResumesOrLeaves) {
    struct End {
        const char* command;
        bool delivered;
    };
    for (const End end : {End{"stall-writes 1 off", true}, End{"unplug 1", false}}) {
        SCOPED_TRACE(end.command);
        const std::u16string path = FindBoard();
        ASSERT_FALSE(path.empty());
        auto link = port.Open(path);
        ASSERT_NE(link, nullptr);
        // A write handle of our own, for a write whose end can be watched.
        const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()),
                                          GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const auto earlier = testbed::BoardOutputs(1);
        ASSERT_TRUE(earlier.has_value());
        ASSERT_NO_FATAL_FAILURE(Board("stall-writes 1 on"));

        const std::vector<std::uint8_t> givenUp = device::BuildOutputReport("v", kBoardPayload);
        EXPECT_EQ(link->WriteReport(givenUp.data(), givenUp.size(), CHidDevice::kWriteTimeout),
                  device::WriteOutcome::TimedOut);
        const std::vector<std::uint8_t> held = device::BuildOutputReport("i", kBoardPayload);
        OVERLAPPED overlapped{};
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(overlapped.hEvent, nullptr);
        ASSERT_FALSE(
            WriteFile(handle, held.data(), static_cast<DWORD>(held.size()), nullptr, &overlapped));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        EXPECT_EQ(testbed::BoardOutputs(1), earlier) << "a stalled board took a report";

        ASSERT_NO_FATAL_FAILURE(Board(end.command));
        ASSERT_EQ(WaitForSingleObject(overlapped.hEvent, 10000), WAIT_OBJECT_0)
            << "the write still waits";
        DWORD written = 0;
        EXPECT_EQ(GetOverlappedResult(handle, &overlapped, &written, FALSE) != FALSE,
                  end.delivered);
        CloseHandle(overlapped.hEvent);
        CloseHandle(handle);
        link.reset();
        auto expected = *earlier;
        if (end.delivered) {
            EXPECT_EQ(written, held.size());
            for (const auto* report : {&givenUp, &held}) {
                expected.emplace_back(report->begin() + 1, report->end());
            }
        }
        // The controller hands the board what it took a moment later.
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        while (testbed::BoardOutputs(1) != expected &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(testbed::BoardOutputs(1), expected);

        ASSERT_NO_FATAL_FAILURE(Board("plug 1"));
        const std::u16string again = FindBoard();
        const auto next = port.Open(again);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->WriteReport(held.data(), held.size(), CHidDevice::kWriteTimeout),
                  device::WriteOutcome::Written);
    }
}

// How many threads this process has.
int ThreadsOfThisProcess() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        threads += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    }
    CloseHandle(snapshot);
    return threads;
}

// The notices come through the watching thread's message loop, which keeps running while the
// board is unplugged and plugged from another thread, as the dialog's does.
TEST_F(BoardLinkTest, UnplugAndPlugEachReachAWatcherAsANotice) {
    int notices = 0;
    const auto pumpUntil = [](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    };
    const int threadsBefore = ThreadsOfThisProcess();
    const auto watch = port.WatchInterfaces([&] { ++notices; });
    ASSERT_NE(watch, nullptr);
    // Wine starts the process's listener for notices, a thread of its own, after the first
    // registration has returned: a change before it runs could come before it listens.
    pumpUntil([&] { return ThreadsOfThisProcess() > threadsBefore; }, kDeadline);
    ASSERT_GT(ThreadsOfThisProcess(), threadsBefore) << "no listener for the notices started";
    for (const char* command : {"unplug 1", "plug 1"}) {
        SCOPED_TRACE(command);
        const int before = notices;
        auto change = std::async(std::launch::async,
                                 [command] { return testbed::SendBoardCommand(command); });
        pumpUntil(
            [&] { return notices > before && change.wait_for(0s) == std::future_status::ready; },
            kDeadline);
        EXPECT_EQ(change.get(), std::optional<std::string>("ok"));
        EXPECT_GT(notices, before);
    }
}

}  // namespace
