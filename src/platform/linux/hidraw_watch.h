#pragma once

#include <functional>
#include <memory>

#include "device/hid_port.h"

namespace linux_hid {

// Listens for hidraw nodes arriving and leaving: the kernel's uevents on a netlink socket, or
// udev's own once it has applied its rules (node permissions included) where udev runs. Empty
// when no such socket can be had.
std::unique_ptr<device::InterfaceWatch> WatchHidrawNodes(std::function<void()> notice);

}  // namespace linux_hid
