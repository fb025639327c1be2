#include "platform/linux/hidraw_port.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <locale.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "device/report_descriptor.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/hidraw_watch.h"
#include "platform/linux/read_interrupter.h"
#include "platform/linux/report_writer.h"
#include "platform/posix/cp932_text.h"

namespace linux_hid {

namespace {

constexpr std::string_view kNodePrefix = "hidraw";
constexpr std::string_view kHidIdKey = "HID_ID=";
constexpr std::string_view kHidUniqKey = "HID_UNIQ=";
constexpr std::string_view kHidPhysKey = "HID_PHYS=";

std::string NarrowPath(const std::u16string& path) {
    std::string narrow;
    for (const char16_t unit : path) {
        if (unit == 0 || unit >= 0x80) {
            return {};
        }
        narrow += static_cast<char>(unit);
    }
    return narrow;
}

// The vendor and product ids of a uevent's HID_ID value, bus:vendor:product in hex
// ("0003:000004D8:0000003F").
std::optional<device::HidIds> IdsFromHidId(std::string_view hidId) {
    unsigned values[3] = {};
    const char* at = hidId.data();
    const char* end = hidId.data() + hidId.size();
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, values[i], 16);
        if (error != std::errc() || (i < 2 && (next == end || *next != ':'))) {
            return std::nullopt;
        }
        at = next + 1;
    }
    return device::HidIds{static_cast<int>(values[1] & 0xFFFF),
                          static_cast<int>(values[2] & 0xFFFF)};
}

std::u16string Widen(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// The USB port path ("1-2.3", as lsusb and udev name it) of the USB device above a HID device's
// sysfs folder, or "" when none is, as for a uhid or Bluetooth device.
std::string UsbPortPath(const std::filesystem::path& hidDevice) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(hidDevice, error);
    if (error) {
        return {};
    }
    for (; folder.has_relative_path(); folder = folder.parent_path()) {
        // A USB device's folder, unlike its interfaces' and the HID device's, has a bus number.
        if (std::filesystem::exists(folder / "busnum", error)) {
            return folder.filename().string();
        }
    }
    return {};
}

class HidrawEntry : public device::HidInterfaceEntry {
  public:
    HidrawEntry(std::filesystem::path hidDevice, std::u16string devicePath)
        : hidDevice_(std::move(hidDevice)), devicePath_(std::move(devicePath)) {}

    std::optional<device::HidIds> ReadIds() override {
        const auto hidId = UeventValue(kHidIdKey);
        return hidId ? IdsFromHidId(*hidId) : std::nullopt;
    }
    std::optional<std::u16string> ReadDevicePath() override { return devicePath_; }
    // The kernel's HID_UNIQ: a USB device's serial number string, or what uhid was given.
    std::optional<std::u16string> ReadSerialNumber() override {
        const auto uniq = UeventValue(kHidUniqKey);
        return uniq ? std::optional(Widen(*uniq)) : std::nullopt;
    }
    // The USB port path, or else the kernel's physical path of the device (HID_PHYS).
    std::optional<std::u16string> ReadLocation() override {
        const std::string usbPath = UsbPortPath(hidDevice_);
        if (!usbPath.empty()) {
            return Widen(usbPath);
        }
        const auto phys = UeventValue(kHidPhysKey);
        return phys ? std::optional(Widen(*phys)) : std::nullopt;
    }

  private:
    // The value of the uevent's line "KEY=value", or nothing when the file or the line is not
    // there.
    std::optional<std::string> UeventValue(std::string_view keyWithEquals) const {
        std::ifstream uevent(hidDevice_ / "uevent");
        std::string line;
        while (std::getline(uevent, line)) {
            if (line.starts_with(keyWithEquals)) {
                return line.substr(keyWithEquals.size());
            }
        }
        return std::nullopt;
    }

    std::filesystem::path hidDevice_;
    std::u16string devicePath_;
};

// The number of a node name "hidrawN", or -1 for any other name.
int NodeNumber(std::string_view name) {
    if (!name.starts_with(kNodePrefix)) {
        return -1;
    }
    int number = -1;
    const auto digits = name.substr(kNodePrefix.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return (error == std::errc() && end == digits.data() + digits.size()) ? number : -1;
}

// The layout that an open node's report descriptor declares; empty when the descriptor cannot be
// read or is malformed, with `noDescriptor` set when the file is no HID node at all.
std::optional<device::ReportLayout> NodeLayout(int fd, bool* noDescriptor = nullptr) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
        if (noDescriptor != nullptr) {
            *noDescriptor = errno == ENOTTY;
        }
        return std::nullopt;
    }
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE) {
        return std::nullopt;
    }
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<std::uint32_t>(size);
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) {
        return std::nullopt;
    }
    return device::ReportLayoutFromDescriptor(
        std::span<const std::uint8_t>(descriptor.value, descriptor.size));
}

}  // namespace

// A node open for reading (its descriptor, and what ends a read of it from another thread), or
// for writing (its writer).
class HidrawPort::OpenNode {
  public:
    OpenNode(FileDescriptor fd, std::shared_ptr<NodeCloser> closer)
        : fd_(std::move(fd)), closer_(std::move(closer)) {}
    OpenNode(std::unique_ptr<ReportWriter> writer, bool numbered)
        : numberedReports(numbered), writer_(std::move(writer)) {}
    ~OpenNode() {
        if (fd_.Valid()) {
            closer_->Close(std::move(fd_));
        }
    }
    OpenNode(const OpenNode&) = delete;
    OpenNode& operator=(const OpenNode&) = delete;

    int Fd() const { return fd_.Get(); }
    ReportWriter* Writer() const { return writer_.get(); }
    ReadInterrupter& Reads() { return reads_; }

    // Whether reports carry a report-ID byte; a reader's is set by ReadCaps before it starts.
    std::atomic<bool> numberedReports{false};

  private:
    FileDescriptor fd_;
    std::shared_ptr<NodeCloser> closer_;
    std::unique_ptr<ReportWriter> writer_;
    ReadInterrupter reads_;
};

HidrawPort::HidrawPort(std::string sysClassHidraw, std::string deviceDirectory)
    : sysClassHidraw_(std::move(sysClassHidraw)),
      deviceDirectory_(std::move(deviceDirectory)),
      closer_(std::make_shared<NodeCloser>()) {}

HidrawPort::~HidrawPort() = default;

bool HidrawPort::EnumerateInterfaces(
    const std::function<bool(device::HidInterfaceEntry&)>& visitor) {
    std::error_code error;
    std::vector<std::pair<int, std::string>> nodes;
    // The forms that take an error code: a node leaving during the walk must not throw.
    for (std::filesystem::directory_iterator item(sysClassHidraw_, error), end;
         !error && item != end; item.increment(error)) {
        std::string name = item->path().filename().string();
        const int number = NodeNumber(name);
        if (number >= 0) {
            nodes.emplace_back(number, std::move(name));
        }
    }
    if (error) {
        // No hidraw class at all (hidraw not in the kernel) is an empty bus, not a failure.
        return error == std::errc::no_such_file_or_directory;
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [number, name] : nodes) {
        const std::string devicePath = deviceDirectory_ + "/" + name;
        HidrawEntry entry(std::filesystem::path(sysClassHidraw_) / name / "device",
                          Widen(devicePath));
        if (visitor(entry)) {
            break;
        }
    }
    return true;
}

std::shared_ptr<HidrawPort::OpenNode> HidrawPort::OpenNodeAt(const std::u16string& path,
                                                             bool forReading,
                                                             device::OpenError* why) {
    const auto fail = [&](int error) -> std::shared_ptr<OpenNode> {
        if (why != nullptr) {
            *why = DescribeOpenFailure(path, error);
        }
        return nullptr;
    };
    const std::string node = NarrowPath(path);
    if (node.empty()) {
        return fail(ENOENT);
    }
    // open() would wait for hidraw's lock until the held write ends, up to seconds; a later
    // search opens it, prompted by the notice that the held writes have ended.
    if (closer_->WritesHeld()) {
        return fail(EAGAIN);
    }
    // A reader's open does not wait for a writer, should the path be a FIFO; its reads block.
    FileDescriptor fd(
        ::open(node.c_str(), (forReading ? O_RDONLY | O_NONBLOCK : O_WRONLY) | O_CLOEXEC));
    if (!fd.Valid()) {
        return fail(errno);
    }
    const auto opened = forReading ? OpenReader(std::move(fd)) : OpenWriter(std::move(fd));
    if (!opened) {
        return fail(errno == 0 ? EIO : errno);
    }
    return opened;
}

std::shared_ptr<HidrawPort::OpenNode> HidrawPort::OpenReader(FileDescriptor fd) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
        closer_->Close(std::move(fd));
        return nullptr;
    }
    return std::make_shared<OpenNode>(std::move(fd), closer_);
}

std::shared_ptr<HidrawPort::OpenNode> HidrawPort::OpenWriter(FileDescriptor fd) {
    // Whether the node's own reports are numbered decides which report IDs it takes. A file that
    // is no HID node at all has no descriptor and takes what is written.
    bool noDescriptor = false;
    const auto layout = NodeLayout(fd.Get(), &noDescriptor);
    if (!layout && !noDescriptor) {
        closer_->Close(std::move(fd));
        return nullptr;
    }
    auto writer = ReportWriter::Start(std::move(fd), closer_);
    if (!writer) {
        return nullptr;
    }
    return std::make_shared<OpenNode>(std::move(writer), layout && layout->numberedReports);
}

// The node open for writing and open for reading. Close may come while the reader waits: it
// only interrupts the read, so the read node, and with it its descriptor number, stays held
// until the link goes, and no other file can take that number under a read.
class HidrawPort::Link : public device::HidLink {
  public:
    Link(std::shared_ptr<OpenNode> writer, std::shared_ptr<OpenNode> reader)
        : writer_(std::move(writer)), reader_(std::move(reader)) {}
    ~Link() override { Close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    std::optional<device::HidCaps> ReadCaps() override {
        const auto layout = NodeLayout(reader_->Fd());
        if (!layout) {
            return std::nullopt;
        }
        reader_->numberedReports.store(layout->numberedReports);
        return layout->lengths;
    }

    device::WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                     std::chrono::milliseconds timeout) override {
        std::shared_ptr<OpenNode> writer;
        {
            std::lock_guard lock(mutex_);
            writer = writer_;
        }
        if (!writer || length == 0) {
            return device::WriteOutcome::Failed;
        }
        // As on Windows, a device whose reports are numbered takes no report ID 0: it would take
        // the first letter of the command for its report ID.
        if (writer->numberedReports.load() && report[0] == 0) {
            return device::WriteOutcome::Failed;
        }
        return writer->Writer()->Write(std::span(report, length), timeout);
    }

    device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
        if (length < 2) {
            return device::ReadOutcome::Failed;
        }
        // Unnumbered reports arrive without the report-ID byte that the framing expects: read
        // the payload after a 0 of our own.
        const bool numbered = reader_->numberedReports.load();
        std::uint8_t* target = numbered ? buffer : buffer + 1;
        const std::size_t capacity = numbered ? length : length - 1;
        // One read() a report, which blocks: cheaper than a wait for the node and then a read.
        const ReadInterrupter::Reading reading(reader_->Reads());
        while (!reader_->Reads().Interrupted()) {
            const ssize_t got = ::read(reader_->Fd(), target, capacity);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // EIO once the device is gone, ENODEV, a hang-up, or anything else: the link is over.
            if (got <= 0) {
                return device::ReadOutcome::Failed;
            }
            if (!numbered) {
                buffer[0] = 0;
            }
            // A shorter report leaves no bytes of an earlier one behind.
            std::fill(target + got, buffer + length, std::uint8_t{0});
            return device::ReadOutcome::Completed;
        }
        return device::ReadOutcome::Failed;
    }

    void Close() override {
        std::shared_ptr<OpenNode> writer;
        {
            std::lock_guard lock(mutex_);
            writer = std::move(writer_);
        }
        reader_->Reads().Interrupt();
    }

  private:
    std::mutex mutex_;
    std::shared_ptr<OpenNode> writer_;
    const std::shared_ptr<OpenNode> reader_;
};

std::unique_ptr<device::HidLink> HidrawPort::Open(const std::u16string& path,
                                                  device::OpenError* why) {
    // The reader first: should the path be a FIFO, the writer's open then finds a reader and
    // does not wait for one.
    auto reader = OpenNodeAt(path, true, why);
    if (!reader) {
        return nullptr;
    }
    auto writer = OpenNodeAt(path, false, why);
    if (!writer) {
        return nullptr;
    }
    return std::make_unique<Link>(std::move(writer), std::move(reader));
}

namespace {

// The nodes' arrivals and removals, and the end of the writes that kept the port from opening
// nodes: a search then finds the lock free.
class NodesAndHeldWritesWatch : public device::InterfaceWatch {
  public:
    NodesAndHeldWritesWatch(std::unique_ptr<device::InterfaceWatch> nodes,
                            std::shared_ptr<NodeCloser> closer, std::function<void()> notice)
        : nodes_(std::move(nodes)),
          closer_(std::move(closer)),
          noticeId_(closer_->AddHeldWritesEndedNotice(std::move(notice))) {}
    ~NodesAndHeldWritesWatch() override { closer_->RemoveHeldWritesEndedNotice(noticeId_); }
    NodesAndHeldWritesWatch(const NodesAndHeldWritesWatch&) = delete;
    NodesAndHeldWritesWatch& operator=(const NodesAndHeldWritesWatch&) = delete;

  private:
    std::unique_ptr<device::InterfaceWatch> nodes_;
    const std::shared_ptr<NodeCloser> closer_;
    const int noticeId_;
};

}  // namespace

std::unique_ptr<device::InterfaceWatch> HidrawPort::WatchInterfaces(std::function<void()> notice) {
    auto nodes = WatchHidrawNodes(notice);
    if (!nodes) {
        return nullptr;
    }
    return std::make_unique<NodesAndHeldWritesWatch>(std::move(nodes), closer_, std::move(notice));
}

const device::BoardTextCodec& HidrawPort::TextCodec() const {
    static const posix::Cp932TextCodec codec;
    return codec;
}

device::OpenError DescribeOpenFailure(const std::u16string& path, int openErrno) {
    device::OpenError error;
    switch (openErrno) {
        case EACCES:
        case EPERM:
            error.reason = device::OpenFailure::NotPermitted;
            error.remedy = u"The board is plugged in, but this user may not open " + path +
                           u". Install packaging/linux/70-porvik.rules into /etc/udev/rules.d/, "
                           u"then unplug the board and plug it in again.";
            break;
        case EBUSY:
            error.reason = device::OpenFailure::HeldByOther;
            break;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            error.reason = device::OpenFailure::Gone;
            break;
        default:
            error.reason = device::OpenFailure::Other;
            break;
    }
    // The C locale's words are ASCII, whatever language the user's locale speaks.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const char* message = ::strerror_l(openErrno, cLocale);
    for (const char* unit = message; *unit != 0; ++unit) {
        error.systemMessage += static_cast<char16_t>(static_cast<unsigned char>(*unit));
    }
    return error;
}

}  // namespace linux_hid
