#pragma once

#include <memory>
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
//   Closing a link never waits for a write still in the kernel, and while a write that its
//   caller gave up on is still there, opens fail at once and a watch's notice follows its end
//   (see NodeCloser).
// - A link holds the node open twice, for writing (with its writer thread) and for reading. A
//   read blocks in read(); closing the link from another thread ends it at once with a signal
//   (see ReadInterrupter); hang-up, EIO and ENODEV end it too.
// - Arrival and removal notices come from the kernel's or udev's uevents.
// - Its boards' text is code page 932, as on a Japanese Windows system (see Cp932TextCodec).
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
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override;
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override;
    const device::BoardTextCodec& TextCodec() const override;

  private:
    class OpenNode;
    class Link;

    std::shared_ptr<OpenNode> OpenNodeAt(const std::u16string& path, bool forReading,
                                         device::OpenError* why);
    std::shared_ptr<OpenNode> OpenReader(FileDescriptor fd);
    std::shared_ptr<OpenNode> OpenWriter(FileDescriptor fd);

    const std::string sysClassHidraw_;
    const std::string deviceDirectory_;
    const std::shared_ptr<NodeCloser> closer_;
};

}  // namespace linux_hid
