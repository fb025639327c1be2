#pragma once

#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/inbox.h"

namespace cli {

// porvik-cli: runs the command line's words (those after the program's name, UTF-8) on the HID
// port of device::GetHidPort() and returns the exit code. The caller's platform interrupts
// `inbox` on Ctrl+C and the like; a running stream then ends as at its end.
int RunCli(const std::vector<std::string>& words, Console& console, Inbox& inbox);

}  // namespace cli
