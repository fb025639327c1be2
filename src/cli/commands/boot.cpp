// boot: the board restarts into its bootloader.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "protocol/commands.h"

namespace cli {

namespace {

int RunBoot(CommandSession& session) {
    return session.SendAndShow(std::u16string(protocol::kBootCommand));
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  boot                         the board restarts into its bootloader)";

}  // namespace

const CommandSpec& BootCommand() {
    static constexpr CommandSpec kSpec{
        .name = "boot",
        .usage = kUsage,
        .options = kBoardOption,
        .defaultWait = {},
        .opensBoard = true,
        .readWords = ReadNoWords,
        .run = RunBoot,
    };
    return kSpec;
}

}  // namespace cli
