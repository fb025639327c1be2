#pragma once

#include <memory>

#include "device/hid_port.h"

namespace device {

// The HID port of the system the program runs on. Each system's backend defines it, and the
// build links the one of the system it targets.
std::unique_ptr<HidPort> MakeSystemHidPort();

}  // namespace device
