/*
 * Makes the hidraw port, with its default folders, the system's HidPort.
 */
#include "device/system_hid_port.h"

#include "platform/linux/hidraw_port.h"

namespace device {

std::unique_ptr<HidPort> MakeSystemHidPort() {
    return std::make_unique<linux_hid::HidrawPort>();
}

}  // namespace device
