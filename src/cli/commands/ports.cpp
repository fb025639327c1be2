// ports: each pin as the board reports it.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/records.h"
#include "protocol/board_pins.h"
#include "protocol/commands.h"

namespace cli {

namespace {

// One reply fills session.state for all the pins, so the records describe a single report of the
// board and no further question is sent.
int RunPorts(CommandSession& session) {
    if (!session.Ask(protocol::kPortInCommand, protocol::ReplyForm::PortState)) {
        return kExitBoardFailed;
    }
    // Writes a header for csv only; the other formats go straight on to the pins.
    if (session.RecordCsvHeader(PinCsvHeader())) {
        for (const protocol::BoardPin& pin : protocol::kBoardPins) {
            if (!session.console.Record(FormatPin(pin, session.state, session.call.format))) {
                // A refused record ends the output but not as a failure: only a missing answer
                // from the board gives kExitBoardFailed.
                break;
            }
        }
    }
    return kExitDone;
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  ports [--format F]           each pin's direction, level and pull-up as the board reports)";

}  // namespace

const CommandSpec& PortsCommand() {
    static constexpr CommandSpec kSpec{
        .name = "ports",
        .usage = kUsage,
        .options = kBoardOption | kAnyFormat | kWaitOption,
        .defaultWait = kAnswerWait,
        .opensBoard = true,
        .readWords = ReadNoWords,
        .run = RunPorts,
    };
    return kSpec;
}

}  // namespace cli
