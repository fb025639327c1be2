// setup [PIN=MODE...]: every pin's direction and pull-up.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/pin_arguments.h"
#include "protocol/commands.h"

namespace cli {

namespace {

// Gives `invocation` its setup only when every word parsed; after a bad word it stays as it was
// and `error` tells why.
bool ReadSetupWords(const std::vector<std::string>& words, Invocation& invocation,
                    std::string& error) {
    const auto setup = ParsePortSetup(words, error);
    if (setup) {
        invocation.setup = *setup;
    }
    return setup.has_value();
}

// Sends port B's directions, port B's pull-ups and port C's directions together, without asking
// the board for its present setup. A pin left out of the words is therefore not left alone: it
// goes back to an input without pull-up.
int RunSetup(CommandSession& session) {
    const protocol::PortSetup& setup = session.call.setup;
    return session.SendAndShow(protocol::PortSetupCommand(setup.portBDirections, setup.portBPullUps,
                                                          setup.portCDirections));
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  setup [PIN=MODE...]          every pin's direction and pull-up, as "Port setup" sends them:
                               MODE is in or out, with +pullup for a pull-up (RB4 to RB7);
                               a pin not named is an input without pull-up)";

}  // namespace

const CommandSpec& SetupCommand() {
    // Needs no default wait, because RunSetup sends its command and records it without waiting for
    // an answer.
    static constexpr CommandSpec kSpec{
        .name = "setup",
        .usage = kUsage,
        .options = kBoardOption,
        .defaultWait = {},
        .opensBoard = true,
        .readWords = ReadSetupWords,
        .run = RunSetup,
    };
    return kSpec;
}

}  // namespace cli
