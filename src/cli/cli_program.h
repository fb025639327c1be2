#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/inbox.h"

namespace cli {

// What a script can test.
enum ExitCode : int {
    kExitDone = 0,
    kExitBoardFailed = 1,  // the board failed, left, or did not answer
    kExitUsage = 2,
    kExitNoBoard = 3,       // no board, or several and none chosen
    kExitNotPermitted = 4,  // this user may not open the board
};

// Where the program's records and messages go.
class Console {
  public:
    virtual ~Console() = default;
    // One record on standard output, given without its line end and flushed at once; false once
    // nobody reads standard output any more (a closed pipe).
    virtual bool Record(std::string_view line) = 0;
    // One message on standard error, given without its line end.
    virtual void Message(std::string_view line) = 0;
};

// porvik-cli: runs the command line's words (those after the program's name, UTF-8) on the HID
// port of device::GetHidPort() and returns the exit code. The caller's platform interrupts
// `inbox` on Ctrl+C and the like; a running stream then ends as at its end.
int RunCli(const std::vector<std::string>& words, Console& console, Inbox& inbox);

}  // namespace cli
