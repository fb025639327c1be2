// version: the board's version line.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/records.h"
#include "protocol/commands.h"
#include "text/utf8.h"

namespace cli {

namespace {

// Ask takes the first text whose form is None, so the version line is used as the text it is, not
// as fields decoded into the session's state.
int RunVersion(CommandSession& session) {
    const auto version = session.Ask(protocol::kVersionCommand, protocol::ReplyForm::None);
    // Ask has already said on the console why it failed, so only the exit code is left to give.
    if (!version) {
        return kExitBoardFailed;
    }
    // The result can be ignored: this is the only record, with no later output to stop.
    session.console.Record(FormatBoardVersion(text::ToUtf8(*version), session.call.format));
    return kExitDone;
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  version [--json]             the board's version line (its reply to "v"))";

}  // namespace

const CommandSpec& VersionCommand() {
    static constexpr CommandSpec kSpec{
        .name = "version",
        .usage = kUsage,
        .options = kBoardOption | kTextOrJson | kWaitOption,
        .defaultWait = kAnswerWait,
        .opensBoard = true,
        .readWords = ReadNoWords,
        .run = RunVersion,
    };
    return kSpec;
}

}  // namespace cli
