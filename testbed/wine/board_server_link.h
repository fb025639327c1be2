#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testbed {

// The named pipe on which a serving controller takes commands, one per connection.
inline constexpr wchar_t kBoardServerPipe[] = L"\\\\.\\pipe\\porvik-virtual-boards";

// Sends one command line ("plug 1", "unplug 1", "stream-period 1 20", "outputs 1", "quit") to
// the controller that serves the boards of this Wine prefix, and returns its whole reply:
// "ok" with any lines that follow, or "error: ...". Nothing when no controller answered.
std::optional<std::string> SendBoardCommand(const std::string& line);

// Every output report payload that board `number` has received so far ("outputs N"), or
// nothing when the controller refused.
std::optional<std::vector<std::vector<std::uint8_t>>> BoardOutputs(int number);

}  // namespace testbed
