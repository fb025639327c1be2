// The hidraw port against a sysfs tree and device files of the test's own: the search, the
// reader on a FIFO standing in for a node, writes and permission refusals.
#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "device/board_list.h"
#include "../support/board_text.h"
#include "blocked_threads.h"
#include "fake_system.h"
#include "platform/linux/hidraw_port.h"
#include "platform/linux/report_writer.h"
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

TEST_F(HidrawPortTest, SearchGivesTheIdsOfEachNodeInNodeOrderAndFindsTheBoard) {
    fake.AddNode("hidraw10", "HID_ID=0005:000004D8:0000003F\n");
    fake.AddNode("hidraw2", "DRIVER=hid-generic\nHID_ID=0003:000004D8:00000040\nHID_NAME=x\n");
    fake.AddNode("hidraw1", "HID_ID=0003:000004d8:0000003f\n");
    fake.AddNode("hidraw0", "HID_ID=0003:0000046D:0000C52B\n");
    fake.AddNode("hidraw3", "HID_NAME=no id line\n");
    fs::create_directories(fake.Sys() / "hidraw4");  // no uevent at all
    fake.AddNode("mouse0", "HID_ID=0003:000004D8:0000003F\n");

    using Ids = std::optional<device::HidIds>;
    std::vector<std::pair<Ids, std::u16string>> seen;
    ASSERT_TRUE(port.EnumerateInterfaces([&](device::HidInterfaceEntry& entry) {
        seen.emplace_back(entry.ReadIds(), *entry.ReadDevicePath());
        return false;
    }));
    const std::vector<std::pair<Ids, std::u16string>> expected = {
        {device::HidIds{0x046D, 0xC52B}, Wide(fake.DevicePath("hidraw0"))},
        {device::HidIds{0x04D8, 0x003F}, Wide(fake.DevicePath("hidraw1"))},
        {device::HidIds{0x04D8, 0x0040}, Wide(fake.DevicePath("hidraw2"))},
        {std::nullopt, Wide(fake.DevicePath("hidraw3"))},
        {std::nullopt, Wide(fake.DevicePath("hidraw4"))},
        {device::HidIds{0x04D8, 0x003F}, Wide(fake.DevicePath("hidraw10"))},
    };
    EXPECT_EQ(seen, expected);

    const auto boards = device::ListBoards(port, 0x04D8, 0x003F);
    ASSERT_TRUE(boards.has_value());
    ASSERT_FALSE(boards->empty());
    EXPECT_EQ(boards->front().path, Wide(fake.DevicePath("hidraw1")));
}

// The serial number is the kernel's HID_UNIQ; the location the USB port path above the HID
// device, or the kernel's HID_PHYS where no USB device is above it (uhid, Bluetooth).
TEST_F(HidrawPortTest, BoardsAreListedWithTheirSerialNumbersAndLocations) {
    const std::string board = "HID_ID=0003:000004D8:0000003F\n";
    fake.AddUsbNode("hidraw0", "1-2.3",
                    board + "HID_UNIQ=PVK-0042\nHID_PHYS=usb-0000:00:14.0-2.3/input0\n");
    fake.AddUsbNode("hidraw1", "3-1", board + "HID_UNIQ=\n");
    fake.AddNode("hidraw2", board + "HID_UNIQ=UB-0001\nHID_PHYS=uhid-port-1\n");
    fake.AddNode("hidraw3", board);
    fake.AddUsbNode("hidraw4", "1-4", "HID_ID=0003:0000046D:0000C52B\nHID_UNIQ=decoy\n");

    const auto boards = device::ListBoards(port, 0x04D8, 0x003F);
    ASSERT_TRUE(boards.has_value());
    const auto listing = [&](const std::string& node, std::u16string serial,
                             std::u16string location) {
        return device::BoardListing{Wide(fake.DevicePath(node)), std::move(serial),
                                    std::move(location), 0x04D8, 0x003F};
    };
    EXPECT_EQ(*boards, (std::vector<device::BoardListing>{
                           listing("hidraw0", u"PVK-0042", u"1-2.3"),
                           listing("hidraw1", u"", u"3-1"),
                           listing("hidraw2", u"UB-0001", u"uhid-port-1"),
                           listing("hidraw3", u"", u""),
                       }));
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

// A FIFO in place of a node: what its writer end sends, the link reads as one report, and what
// the link writes, the FIFO's reader end gets.
class HidrawReaderTest : public HidrawPortTest {
  protected:
    HidrawReaderTest() {
        node = fake.DevicePath("hidraw0");
        EXPECT_EQ(mkfifo(node.c_str(), 0600), 0);
        link = port.Open(Wide(node));
        EXPECT_NE(link, nullptr);
    }
    ~HidrawReaderTest() override {
        link.reset();
        if (board >= 0) {
            close(board);
        }
    }

    std::future<device::ReadOutcome> StartRead(std::vector<std::uint8_t>& buffer) {
        readerTid = 0;
        return std::async(std::launch::async, [this, &buffer] {
            readerTid = gettid();
            return link->ReadReport(buffer.data(), buffer.size());
        });
    }

    // Waits until the read that StartRead began waits for the node.
    bool WaitUntilReaderWaits() {
        while (readerTid == 0) {
            std::this_thread::yield();
        }
        return linux_test::WaitUntilBlockedReading(readerTid);
    }

    std::string node;
    std::unique_ptr<device::HidLink> link;
    int board = -1;
    std::atomic<pid_t> readerTid{0};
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
    ASSERT_TRUE(WaitUntilReaderWaits());
    link->Close();
    ASSERT_EQ(read.wait_for(kDeadlockLimit), std::future_status::ready);
    EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
    // A closed link fails at once, and closing it again does nothing.
    EXPECT_EQ(link->ReadReport(buffer.data(), buffer.size()), device::ReadOutcome::Failed);
    link->Close();
}

// The link's own writer keeps a FIFO from hanging up: a pseudo-terminal whose other end closes
// fails its reads with EIO, as a node does once its device is gone.
TEST_F(HidrawPortTest, HangUpEndsTheReader) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const auto link = port.Open(Wide(ptsname(terminal)));
    ASSERT_NE(link, nullptr);
    std::vector<std::uint8_t> buffer(65);
    auto read = std::async(std::launch::async,
                           [&] { return link->ReadReport(buffer.data(), buffer.size()); });
    close(terminal);
    ASSERT_EQ(read.wait_for(kDeadlockLimit), std::future_status::ready);
    EXPECT_EQ(read.get(), device::ReadOutcome::Failed);
}

TEST_F(HidrawReaderTest, WriteSendsTheWholeReportWithItsIdFirstAndIsBounded) {
    // The test reads what is written through a descriptor of its own.
    const int reader = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::uint8_t> report(65, 0);
    report[1] = 'v';
    EXPECT_EQ(link->WriteReport(report.data(), report.size(), kWriteTimeout),
              device::WriteOutcome::Written);
    std::vector<std::uint8_t> arrived(100);
    arrived.resize(static_cast<std::size_t>(
        std::max<ssize_t>(read(reader, arrived.data(), arrived.size()), 0)));
    EXPECT_EQ(arrived, report);

    // Nobody takes reports any more: once the node is full, a write gives up at its timeout.
    device::WriteOutcome outcome = device::WriteOutcome::Written;
    for (int i = 0; i < 100000 && outcome == device::WriteOutcome::Written; ++i) {
        outcome = link->WriteReport(report.data(), report.size(), std::chrono::milliseconds(10));
    }
    EXPECT_EQ(outcome, device::WriteOutcome::TimedOut);

    link->Close();
    EXPECT_EQ(link->WriteReport(report.data(), report.size(), kWriteTimeout),
              device::WriteOutcome::Failed);
    close(reader);
}

// hidraw's poll() says a node is writable while its write() blocks for as long as the device
// takes; a FIFO does the same with a report larger than it holds.
TEST_F(HidrawReaderTest, WriteTheNodeHoldsEndsAtItsBoundAndKeepsItsReportUntilTheNodeTakesIt) {
    const int reader = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<std::uint8_t> report(std::size_t{1} << 20);
    std::iota(report.begin(), report.end(), std::uint8_t{1});
    const std::vector<std::uint8_t> sent = report;
    // A write taken back before it began leaves nothing in the FIFO: try until one is held.
    for (int i = 0; i < 100 && !linux_test::SomeThreadBlockedWriting(node); ++i) {
        ASSERT_EQ(link->WriteReport(report.data(), report.size(), kWriteTimeout),
                  device::WriteOutcome::TimedOut);
    }
    ASSERT_TRUE(linux_test::SomeThreadBlockedWriting(node));
    std::fill(report.begin(), report.end(), std::uint8_t{0xEE});  // the caller's buffer again

    // Later writes wait for the held one within their own bound, on no thread of their own.
    const int threads = linux_test::ThreadCount();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(link->WriteReport(report.data(), 65, std::chrono::milliseconds(20)),
                  device::WriteOutcome::TimedOut);
    }
    EXPECT_EQ(linux_test::ThreadCount(), threads);

    // Closing does not wait for the write: it is still in the kernel afterwards.
    auto closing = std::async(std::launch::async, [&] { link->Close(); });
    ASSERT_EQ(closing.wait_for(kDeadlockLimit), std::future_status::ready);
    EXPECT_TRUE(linux_test::SomeThreadBlockedWriting(node));

    // The node takes the held report as it was handed over, then is closed: the FIFO ends.
    std::vector<std::uint8_t> arrived;
    std::vector<std::uint8_t> chunk(65536);
    while (true) {
        pollfd wait = {reader, POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, std::chrono::milliseconds(kDeadlockLimit).count()), 1);
        const ssize_t got = read(reader, chunk.data(), chunk.size());
        ASSERT_GE(got, 0);
        if (got == 0) {
            break;
        }
        arrived.insert(arrived.end(), chunk.begin(), chunk.begin() + got);
    }
    EXPECT_TRUE(arrived == sent) << arrived.size() << " bytes arrived";
    close(reader);
}

// hidraw's open() waits for the lock that a held write keeps, for up to seconds: while a write
// given up on is still in the kernel, the port opens no node, and tells its watches once the
// write has ended.
TEST_F(HidrawReaderTest, WhileAWriteIsHeldOpensFailAtOnceAndItsEndIsNoticed) {
    const int reader = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string other = fake.DevicePath("hidraw1");
    ASSERT_EQ(mkfifo(other.c_str(), 0600), 0);
    const int otherReader = open(other.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(otherReader, 0);
    std::mutex mutex;
    std::condition_variable noticed;
    int notices = 0;
    const auto watch = port.WatchInterfaces([&] {
        std::lock_guard lock(mutex);
        ++notices;
        noticed.notify_all();
    });
    ASSERT_NE(watch, nullptr);

    std::vector<std::uint8_t> report(std::size_t{1} << 20, 0x55);
    for (int i = 0; i < 100 && !linux_test::SomeThreadBlockedWriting(node); ++i) {
        ASSERT_EQ(link->WriteReport(report.data(), report.size(), kWriteTimeout),
                  device::WriteOutcome::TimedOut);
    }
    ASSERT_TRUE(linux_test::SomeThreadBlockedWriting(node));
    EXPECT_EQ(port.Open(Wide(other)), nullptr);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(notices, 0);
    }

    // The node takes the report: the write ends, the watch hears of it, and opens work again.
    std::vector<std::uint8_t> chunk(65536);
    std::unique_lock lock(mutex);
    while (notices == 0) {
        lock.unlock();
        pollfd wait = {reader, POLLIN, 0};
        ASSERT_EQ(poll(&wait, 1, std::chrono::milliseconds(kDeadlockLimit).count()), 1);
        ASSERT_GT(read(reader, chunk.data(), chunk.size()), 0);
        lock.lock();
        noticed.wait_for(lock, std::chrono::milliseconds(1), [&] { return notices > 0; });
    }
    lock.unlock();
    EXPECT_NE(port.Open(Wide(other)), nullptr);
    link.reset();
    close(otherReader);
    close(reader);
}

// RLIMIT_FSIZE cuts a write to a regular file short, as a device may take part of a report.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
};

TEST_F(HidrawPortTest, WriteFailsWhenTheNodeTakesPartOfTheReportOrItsReaderHasGone) {
    std::vector<std::uint8_t> report(65, 0);
    report[1] = 'v';
    {
        const std::string node = fake.DevicePath("hidraw0");
        std::ofstream{node};
        const auto link = port.Open(Wide(node));
        ASSERT_NE(link, nullptr);
        device::WriteOutcome outcome;
        {
            // Lifted before anything is reported: it would cut the test's own output too.
            FileSizeLimit limit(10);
            outcome = link->WriteReport(report.data(), report.size(), kWriteTimeout);
        }
        EXPECT_EQ(outcome, device::WriteOutcome::Failed);
    }
    {
        // A pipe whose reader has gone (a link would hold a reader of its own); the write must
        // not end the program with SIGPIPE.
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const auto writer = linux_hid::ReportWriter::Start(
            linux_hid::FileDescriptor(ends[1]), std::make_shared<linux_hid::NodeCloser>());
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->Write(report, kWriteTimeout), device::WriteOutcome::Failed);
    }
}

// Makes every thread start fail while it lives: the default stack becomes too large to map.
class NoThreadCanStart {
  public:
    NoThreadCanStart() {
        pthread_getattr_default_np(&previous_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoThreadCanStart() {
        pthread_setattr_default_np(&previous_);
        pthread_attr_destroy(&previous_);
    }
    NoThreadCanStart(const NoThreadCanStart&) = delete;
    NoThreadCanStart& operator=(const NoThreadCanStart&) = delete;

  private:
    pthread_attr_t previous_;
};

int OpenDescriptorCount() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

TEST_F(HidrawPortTest, WithoutAThreadNeitherAWatchNorAWriterIsHadAndNothingStaysOpen) {
    const std::string node = fake.DevicePath("hidraw0");
    ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    const int reader = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int descriptors = OpenDescriptorCount();
    {
        NoThreadCanStart noThread;
        EXPECT_EQ(port.WatchInterfaces([] {}), nullptr);
        EXPECT_EQ(port.Open(Wide(node)), nullptr);
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors);

    // With threads, both are had: it was the thread that failed above.
    EXPECT_NE(port.WatchInterfaces([] {}), nullptr);
    EXPECT_NE(port.Open(Wide(node)), nullptr);
    close(reader);
}

// An open that fails says why, in the system's words; a refusal names the node and the rule.
TEST_F(HidrawPortTest, AFailedOpenSaysWhy) {
    const std::string refused = fake.DevicePath("hidraw5");
    std::ofstream(refused).put('x');
    ASSERT_EQ(chmod(refused.c_str(), 0), 0);
    device::OpenError why;
    {
        linux_test::UnprivilegedFiles unprivileged;
        EXPECT_EQ(port.Open(Wide(refused), &why), nullptr);
    }
    EXPECT_EQ(why.reason, device::OpenFailure::NotPermitted);
    EXPECT_EQ(why.systemMessage, u"Permission denied");
    EXPECT_NE(why.remedy.find(Wide(refused)), std::u16string::npos);
    EXPECT_NE(why.remedy.find(u"packaging/linux/70-porvik.rules"), std::u16string::npos);

    EXPECT_EQ(port.Open(Wide(fake.DevicePath("hidraw6")), &why), nullptr);
    EXPECT_EQ(why.reason, device::OpenFailure::Gone);
    EXPECT_EQ(why.systemMessage, u"No such file or directory");
    EXPECT_EQ(why.remedy, u"");
}

}  // namespace
