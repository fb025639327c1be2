#pragma once

#include <windows.h>

#include <hidsdi.h>

#include <functional>

#include "device/hid_port.h"

namespace win32 {

// Visits the present interfaces of the HID class `hidClass` through SetupAPI, in its order,
// until the visitor returns true. Serial numbers are asked of each device with
// `getSerialNumber`, hid.dll's, which may be null. False when the set of present devices could
// not be made.
bool VisitHidInterfaces(const GUID& hidClass, decltype(&HidD_GetSerialNumberString) getSerialNumber,
                        const std::function<bool(device::HidInterfaceEntry&)>& visitor);

}  // namespace win32
