#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "cli/invocation.h"

namespace cli {

class CommandSession;

// The options that a command takes besides --help and --version.
enum OptionBit : unsigned {
    kBoardOption = 1,
    kTextOrJson = 2,  // --json, --format text|json
    kAnyFormat = 4,   // --json, --format text|csv|json
    kCountAndSeconds = 8,
    kWaitOption = 16,
};

// How long a command that asks the board waits for its answer without --wait.
inline constexpr std::chrono::milliseconds kAnswerWait{1000};

// One command of porvik-cli, defined in a file of its own and listed in the command table.
struct CommandSpec {
    std::string_view name;
    // Its lines of --help's list of commands, each after a line end.
    std::string_view usage;
    unsigned options;  // OptionBit
    std::chrono::milliseconds defaultWait;
    // Whether it runs on the one board chosen, opened before `run`; or on all boards present.
    bool opensBoard;
    // Reads the words after the command's name into `invocation`; false, with `error` set, for
    // words it does not take.
    bool (*readWords)(const std::vector<std::string>& words, Invocation& invocation,
                      std::string& error);
    // Returns the exit code.
    int (*run)(CommandSession& session);
};

// The readWords of a command that takes no words of its own.
bool ReadNoWords(const std::vector<std::string>& words, Invocation& invocation, std::string& error);
// Reads CHANNEL, AN4 to AN11, into invocation.channelIndex.
bool ReadChannelWord(const std::string& word, Invocation& invocation, std::string& error);

}  // namespace cli
