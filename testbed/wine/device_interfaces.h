#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testbed {

// The paths of the enabled device interfaces of `interfaceClass`, in enumeration order.
std::vector<std::wstring> PresentInterfacePaths(const GUID& interfaceClass);

// The HID interface of the bus child with instance number `instance`, or an empty string.
std::wstring HidInterfaceOfChild(unsigned long instance);

// Gives the device of the HID interface at `interfacePath` its location information, as
// Windows's PnP manager records where a device is plugged in (Wine's records none); false when
// the interface is not there.
bool SetLocationOfHidInterface(const std::wstring& interfacePath, const std::wstring& location);

}  // namespace testbed
