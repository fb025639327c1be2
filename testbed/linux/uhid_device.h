#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace testbed {

// What a virtual HID device looks like to the kernel.
struct UhidIdentity {
    std::string name;
    // A text of its own, which its hidraw node's uevent shows as HID_UNIQ: a USB device's
    // serial number.
    std::string uniq;
    // Where it is plugged in, which the uevent shows as HID_PHYS.
    std::string phys;
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::vector<std::uint8_t> descriptor;
};

// One virtual HID device on USB through /dev/uhid. Output reports that reach it are handed to
// `onOutput` (report ID first, as hidraw wrote them) on a thread of its own.
class UhidDevice {
  public:
    using OutputHandler = std::function<void(std::span<const std::uint8_t> report)>;

    UhidDevice(UhidIdentity identity, OutputHandler onOutput = nullptr);
    ~UhidDevice();
    UhidDevice(const UhidDevice&) = delete;
    UhidDevice& operator=(const UhidDevice&) = delete;

    // False when /dev/uhid could not be opened (not root, or no uhid module).
    bool Usable() const { return fd_ >= 0; }
    // Plugs the device in (UHID_CREATE2); it may be created again after Destroy.
    bool Create();
    // The uniq text of the next Create on.
    void SetUniq(std::string uniq);
    // Unplugs it (UHID_DESTROY).
    bool Destroy();
    // One input report as the device sends it (UHID_INPUT2).
    bool Input(std::span<const std::uint8_t> report);
    // The device file of its hidraw node ("/dev/hidrawN") once the kernel has made it, or "".
    std::string WaitForNode(std::chrono::milliseconds timeout) const;

  private:
    void ReadEvents();
    bool Write(const void* event, std::size_t size);

    UhidIdentity Identity() const;

    mutable std::mutex identityMutex_;
    UhidIdentity identity_;
    const OutputHandler onOutput_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::mutex writeMutex_;
    std::thread reader_;
};

}  // namespace testbed
