#pragma once

#include <windows.h>

#include "device/hid_port.h"

namespace win32 {

// Why CreateFileW failed with `error` (GetLastError's), in the system's own words.
device::OpenError DescribeOpenFailure(DWORD error);

}  // namespace win32
