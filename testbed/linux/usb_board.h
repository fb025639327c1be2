#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "firmware_relay.h"
#include "platform/linux/file_descriptor.h"
#include "platform/sim/board_model.h"
#include "usb_gadget.h"

namespace testbed {

// The board on a USB bus of dummy_hcd, played by the firmware model (see FirmwareRelay): a HID
// gadget (UsbGadget) whose device side this relays to and from the model, so that the kernel's
// usbhid drives it as it drives a real board. Plugging binds the gadget to its device controller,
// unplugging unbinds it; the model's trips to the bootloader unbind and bind it again.
//
// Every wait on the device side is bounded: usb_f_hid holds a write until the host polls for it,
// which no host does while no program has the hidraw node open, and a read until the host
// writes. A reply that the host has not taken within kInputBound is dropped, as a real board's
// would be overwritten.
class UsbBoard {
  public:
    static constexpr std::chrono::milliseconds kInputBound{250};

    // `udc` is the device controller it plugs into ("dummy_udc.0"); `name` names its gadget.
    UsbBoard(sim::BoardOptions options, std::string name, std::string udc,
             std::string serialNumber);
    // Unplugs it and waits, within a bound, for its node to go, so that the next board on the
    // same controller is not taken for it.
    ~UsbBoard();
    UsbBoard(const UsbBoard&) = delete;
    UsbBoard& operator=(const UsbBoard&) = delete;

    bool Usable() const { return gadget_.Usable(); }
    // Plugs the board in; while it is in its bootloader it appears when it comes back.
    bool Plug();
    void Unplug();
    // The serial number string from the next plug on.
    void SetSerialNumber(std::string serialNumber);
    // While on, the device side reads no output report: usb_f_hid takes the host's first few
    // writes into its queued requests, and usbhid holds every later one until its USB timeout.
    // Off reads again, the queued reports first.
    void StopReadingOutput(bool stop);

    std::string WaitForNode(std::chrono::milliseconds timeout) const {
        return gadget_.WaitForNode(timeout);
    }
    bool WaitForNodeGone(std::chrono::milliseconds timeout) const {
        return gadget_.WaitForNodeGone(timeout);
    }
    // Unplugs the board and plugs it in again once its node has gone: the node it comes back
    // as, or "" when it did not.
    std::string Reenumerate(std::chrono::milliseconds timeout);

    sim::BoardModel& Model() { return relay_.Model(); }
    // Every output report that the device side read, in order, with report ID 0 first as hidraw
    // was given it.
    std::vector<std::vector<std::uint8_t>> Outputs() const;
    void ClearOutputs();
    // How many input reports the device side handed to the host since the board was made, and
    // how many replies it dropped (unplugged, or not taken within kInputBound).
    std::uint64_t InputsSent() const { return relay_.InputsSent(); }
    std::uint64_t InputsDropped() const { return relay_.InputsDropped(); }

  private:
    using DeviceFile = std::shared_ptr<linux_hid::FileDescriptor>;

    bool BindLocked();
    void UnbindLocked();
    void OnPresence(bool onBus);
    bool SendInput(std::span<const std::uint8_t> payload);
    void ReadOutputs();
    DeviceFile CurrentDeviceFile() const;

    UsbGadget gadget_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool plugged_ = false;  // the test's wish
    bool onBus_ = false;    // the model is out of its bootloader
    bool bound_ = false;
    bool readingOutput_ = true;
    bool stopping_ = false;
    DeviceFile deviceFile_;  // while bound
    std::vector<std::vector<std::uint8_t>> outputs_;
    std::thread reader_;
    // Last: its thread stops before the rest goes.
    FirmwareRelay relay_;
};

}  // namespace testbed
