#pragma once

#include <string_view>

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

}  // namespace cli
