#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testbed {

// The paths of the enabled device interfaces of `interfaceClass`, in enumeration order.
std::vector<std::wstring> PresentInterfacePaths(const GUID& interfaceClass);

// The HID interface of the bus child with instance number `instance`, or an empty string.
std::wstring HidInterfaceOfChild(unsigned long instance);

}  // namespace testbed
