#pragma once

#include <linux/uhid.h>

#include <chrono>
#include <condition_variable>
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
// `onOutput` (report ID first, as hidraw wrote them) on a thread of its own, also those that the
// kernel sends as SET_REPORT requests (see kSlowBoardProduct), which it answers.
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
    // Waits until its hidraw node is gone, once the device has been destroyed.
    bool WaitForNodeGone(std::chrono::milliseconds timeout) const;

    // While held, SET_REPORT requests stay unanswered, and the kernel's write with them, until
    // AnswerHeldRequests (or the kernel's own 5 s timeout).
    void HoldRequests(bool hold);
    bool WaitForHeldRequest(std::chrono::milliseconds timeout) const;
    void AnswerHeldRequests();

    // Waits until the kernel has opened the device and closed it again (UHID_OPEN, UHID_CLOSE:
    // its first hidraw descriptor opened, its last one closed).
    bool WaitUntilClosed(std::chrono::milliseconds timeout) const;

  private:
    void ReadEvents();
    void TakeRequest(const uhid_set_report_req& request);
    bool Answer(const uhid_set_report_req& request);
    bool Write(const void* event, std::size_t size);

    UhidIdentity Identity() const;

    mutable std::mutex identityMutex_;
    UhidIdentity identity_;
    const OutputHandler onOutput_;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::mutex writeMutex_;
    mutable std::mutex stateMutex_;
    mutable std::condition_variable stateChanged_;
    bool holdingRequests_ = false;
    std::vector<uhid_set_report_req> heldRequests_;
    int opens_ = 0;
    int closes_ = 0;
    std::thread reader_;
};

// The product ID of the VM tests' slow board: the VM's usbhid quirk makes the kernel send its
// output reports as SET_REPORT requests and hold each write until the board answers (vm-init.sh).
inline constexpr std::uint16_t kSlowBoardProduct = 0x0041;

}  // namespace testbed
