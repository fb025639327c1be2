#pragma once

#include <chrono>
#include <string>

namespace testbed {

// Registers the virtual board bus's root device and installs both drivers from `infPath`.
// Wine may fail to start the bus's service in the session that installs it; it starts it by
// itself in every later session of the prefix.
bool InstallVirtualBoardBus(const std::wstring& infPath);

// Waits up to `limit` for the bus to come up; the path of its control interface, or an empty
// string.
std::wstring WaitForVirtualBoardBus(std::chrono::milliseconds limit);

}  // namespace testbed
