#pragma once

#include <string>
#include <string_view>

namespace device {

// "vid_%04x&pid_%04x" for the two ids, lower-case.
std::u16string DeviceMatchPattern(int vid, int pid);

// Whether the first string of a zero-separated hardware-ID list holds the pattern, with ASCII
// letters compared without regard to case.
bool HardwareIdMatches(std::u16string_view hardwareIds, std::u16string_view pattern);

}  // namespace device
