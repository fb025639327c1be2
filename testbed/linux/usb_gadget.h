#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace testbed {

// One USB HID gadget made through configfs (/sys/kernel/config/usb_gadget/NAME): the board's
// ids (0x04D8/0x003F), a serial number string, and one HID function with 64-byte reports and the
// given report descriptor. Binding it to a device controller of dummy_hcd plugs it into that
// controller's own USB bus, where the kernel's usbhid takes it as a real board; unbinding
// unplugs it. The device side of the function is /dev/hidgN while it is bound.
class UsbGadget {
  public:
    // `udc` is the device controller it binds to ("dummy_udc.0").
    UsbGadget(std::string name, std::string udc, std::string serialNumber,
              const std::vector<std::uint8_t>& reportDescriptor);
    // Unbinds it and takes its configfs tree away.
    ~UsbGadget();
    UsbGadget(const UsbGadget&) = delete;
    UsbGadget& operator=(const UsbGadget&) = delete;

    // False when configfs or the gadget modules are missing (not in the VM, or not root).
    bool Usable() const { return usable_; }
    // Written at the next bind.
    void SetSerialNumber(std::string serialNumber) { serialNumber_ = std::move(serialNumber); }
    bool Bind();
    bool Unbind();
    // The device side's file, "/dev/hidgN".
    std::string DeviceFile() const;

    // The hidraw node ("/dev/hidrawN") that the host made for the gadget, once it has, or "".
    std::string WaitForNode(std::chrono::milliseconds timeout) const;
    // Whether the host's node has gone within `timeout`.
    bool WaitForNodeGone(std::chrono::milliseconds timeout) const;
    // Its hidraw node now, or "".
    std::string Node() const;

  private:
    std::string Path(const std::string& relative) const;
    bool WriteAttribute(const std::string& relative, const std::string& value) const;

    const std::string root_;
    const std::string udc_;
    // HID_PHYS of the host's HID device starts with this: the host controller paired with udc_.
    const std::string physPrefix_;
    std::string serialNumber_;
    bool usable_ = false;
};

// The device controllers that dummy_hcd made ("dummy_udc.0", ...), in order.
std::vector<std::string> DummyDeviceControllers();

}  // namespace testbed
