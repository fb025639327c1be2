#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "device/hid_port.h"

namespace win32 {

// Calls `notice` each time an interface of `interfaceClass` arrives or leaves. The notices come
// as WM_DEVICECHANGE to a message-only window on a thread of the watch's own, so they reach a
// program whose own thread runs no message loop (a console program) as they reach a dialog.
// Null when the system would not register the window for them.
std::unique_ptr<device::InterfaceWatch> WatchInterfaceClass(const GUID& interfaceClass,
                                                            std::function<void()> notice);

}  // namespace win32
