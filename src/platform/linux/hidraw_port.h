#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "device/hid_port.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/node_closer.h"

namespace linux_hid {

// The HID port on Linux's hidraw nodes, the one device::MakeSystemHidPort makes on Linux.
//
// - The search lists /sys/class/hidraw in node order, each node with the vendor and product ids
//   of the HID_ID line of its uevent; a device path is the node, e.g. "/dev/hidraw1".
// - Report lengths come from the node's report descriptor.
// - Reports travel with the report-ID byte first both ways, as the shared framing expects, also
//   for devices whose reports are unnumbered and whose reads therefore lack that byte.
// - A write waits at most its timeout for the node to take a report (a node's writes run on a
//   thread of its own, since hidraw's write blocks for as long as the device takes). A device
//   whose reports are numbered, by its write node's own descriptor, takes no report ID 0.
//   CloseHandle never waits for a write still in the kernel, and while a write that its caller
//   gave up on is still there, opens fail at once and a watch's notice follows its end (see
//   NodeCloser).
// - A read blocks in read(); CloseHandle from another thread ends it at once with a signal (see
//   ReadInterrupter); hang-up, EIO and ENODEV end it too.
// - Arrival and removal notices come from the kernel's or udev's uevents.
// - Text is converted with code page 932, as on a Japanese Windows system.
// - An open that fails says why from its errno; one refused for lack of permission names the
//   node and the udev rule that grants access.
// Why an open of the node `path` failed with `openErrno`.
device::OpenError DescribeOpenFailure(const std::u16string& path, int openErrno);

class HidrawPort : public device::HidPort {
  public:
    // The folders where the kernel lists hidraw nodes and where their device files are.
    explicit HidrawPort(std::string sysClassHidraw = "/sys/class/hidraw",
                        std::string deviceDirectory = "/dev");
    ~HidrawPort() override;
    HidrawPort(const HidrawPort&) = delete;
    HidrawPort& operator=(const HidrawPort&) = delete;

    bool HidLibraryLoaded() const override { return true; }
    bool EnumerateInterfaces(
        const std::function<bool(device::HidInterfaceEntry&)>& visitor) override;
    device::OsHandle OpenForWrite(const std::u16string& path,
                                  device::OpenError* why = nullptr) override;
    device::OsHandle OpenForOverlappedRead(const std::u16string& path,
                                           device::OpenError* why = nullptr) override;
    std::optional<device::HidCaps> ReadCaps(device::OsHandle readHandle) override;
    device::WriteOutcome WriteReport(device::OsHandle writeHandle, const std::uint8_t* report,
                                     std::size_t length,
                                     std::chrono::milliseconds timeout) override;
    device::ReadOutcome ReadReport(device::OsHandle readHandle, std::uint8_t* buffer,
                                   std::size_t length) override;
    void CloseHandle(device::OsHandle handle) override;
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override;
    std::size_t WideToAnsi(std::u16string_view text, char* out, std::size_t capacity) override;
    std::size_t AnsiToWide(std::string_view text, char16_t* out, std::size_t capacity) override;

  private:
    class OpenNode;

    device::OsHandle Open(const std::u16string& path, bool forReading, device::OpenError* why);
    std::shared_ptr<OpenNode> OpenReader(FileDescriptor fd);
    std::shared_ptr<OpenNode> OpenWriter(FileDescriptor fd);
    std::shared_ptr<OpenNode> Find(device::OsHandle handle);

    const std::string sysClassHidraw_;
    const std::string deviceDirectory_;
    const std::shared_ptr<NodeCloser> closer_;
    std::mutex mutex_;
    // A reader keeps its node alive while it waits, so a handle closed under it never lets its
    // descriptor number be reused for another file before the wait has ended.
    std::map<device::OsHandle, std::shared_ptr<OpenNode>> nodes_;
    device::OsHandle nextHandle_ = 1;
};

}  // namespace linux_hid
