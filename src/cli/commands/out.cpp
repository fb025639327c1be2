// out [PIN=LEVEL...]: every output level.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/pin_arguments.h"
#include "protocol/commands.h"

namespace cli {

namespace {

// The levels are stored only when all the words were accepted. No words at all are passed on as
// well, since the command may be given without a pin.
bool ReadOutWords(const std::vector<std::string>& words, Invocation& invocation,
                  std::string& error) {
    const auto levels = ParsePortLevels(words, error);
    if (levels) {
        invocation.levels = *levels;
    }
    return levels.has_value();
}

// Both ports go out in one command, so this replaces the whole output state and does not add to
// it. No reply is awaited: success means that the board took the write.
int RunOut(CommandSession& session) {
    const protocol::PortLevels& levels = session.call.levels;
    return session.SendAndShow(protocol::PortOutputCommand(levels.portBLevels, levels.portCLevels));
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  out [PIN=LEVEL...]           every output level, as "Port output" sends them: LEVEL is 1
                               (high) or 0 (low); a pin not named is low)";

}  // namespace

const CommandSpec& OutCommand() {
    static constexpr CommandSpec kSpec{
        .name = "out",
        .usage = kUsage,
        .options = kBoardOption,
        .defaultWait = {},
        .opensBoard = true,
        .readWords = ReadOutWords,
        .run = RunOut,
    };
    return kSpec;
}

}  // namespace cli
