// list: every board present, and whether this user may open it.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/records.h"

namespace cli {

namespace {

// Each board is tried and recorded before the next one is opened. One that cannot be opened is
// still a record with its refusal, not a failure of the command, and with no board present the
// command succeeds without a record.
int RunList(CommandSession& session) {
    const auto boards = session.PresentBoards();
    if (!boards) {
        return kExitBoardFailed;
    }
    for (const device::BoardListing& board : *boards) {
        const BoardAccess access = CheckAccess(board.path);
        if (!session.console.Record(
                FormatBoard(board, access.openable, access.refusal, session.call.format))) {
            // Once a record is refused, the remaining boards are not opened.
            break;
        }
    }
    return kExitDone;
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  list [--json]                every board present: serial number, USB location, device
                               path, and whether this user may open it)";

}  // namespace

// With opensBoard false no board is chosen first, so the command also works with several boards or
// none.
const CommandSpec& ListCommand() {
    static constexpr CommandSpec kSpec{
        .name = "list",
        .usage = kUsage,
        .options = kTextOrJson,
        .defaultWait = {},
        .opensBoard = false,
        .readWords = ReadNoWords,
        .run = RunList,
    };
    return kSpec;
}

}  // namespace cli
