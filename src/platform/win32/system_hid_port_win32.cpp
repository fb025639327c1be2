/*
 * Supplies the Win32 port behind the device layer's platform-neutral factory.
 */
#include "device/system_hid_port.h"

#include "platform/win32/hid_win32.h"

namespace device {

std::unique_ptr<HidPort> MakeSystemHidPort() {
    return std::make_unique<win32::Win32HidPort>();
}

}  // namespace device
