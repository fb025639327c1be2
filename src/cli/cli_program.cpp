/*
 * Parses the words, answers help, version and usage errors without touching a board, and otherwise
 * runs the named command in a CommandSession. A command marked opensBoard starts only once its
 * board has been chosen and opened. The exit code is that of the step that ended the run.
 */
#include "cli/cli_program.h"

#include <optional>

#include "cli/cli_arguments.h"
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "porvik_version.h"

namespace cli {

int RunCli(const std::vector<std::string>& words, Console& console, Inbox& inbox) {
    std::string error;
    const std::optional<Invocation> invocation = ParseArguments(words, error);
    if (!invocation) {
        console.Message("porvik-cli: " + error);
        console.Message("Try porvik-cli --help.");
        return kExitUsage;
    }
    switch (invocation->request) {
        case Invocation::Request::Help:
            console.Record(UsageText());
            return kExitDone;
        case Invocation::Request::Version:
            console.Record("porvik-cli " PORVIK_VERSION);
            return kExitDone;
        case Invocation::Request::Command:
            break;
    }
    // ParseArguments sets the command whenever it sets this request, so the pointer is not null
    // here.
    const CommandSpec& command = *invocation->command;
    CommandSession session(*invocation, console, inbox);
    if (command.opensBoard) {
        if (const int opened = session.OpenChosenBoard(); opened != kExitDone) {
            return opened;
        }
    }
    return command.run(session);
}

}  // namespace cli
