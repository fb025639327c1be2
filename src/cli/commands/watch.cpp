// watch: a line for each board that arrives or leaves.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "cli/records.h"

namespace cli {

namespace {

// How long watch trusts the system's notices before it looks at the boards all the same, in
// case one went missing; and how often it looks where the system gives none.
constexpr std::chrono::seconds kWatchSafetyPeriod{2};
constexpr std::chrono::milliseconds kWatchPeriodWithoutNotices{500};

// Until interrupted or the reader goes away.
int RunWatch(CommandSession& session) {
    const bool notices = session.monitor.Watch([&session] { session.inbox.Notify(); });
    const auto period =
        notices ? std::chrono::milliseconds(kWatchSafetyPeriod) : kWatchPeriodWithoutNotices;
    while (true) {
        const auto changes = session.monitor.Refresh();
        for (const device::BoardChange& change :
             changes.value_or(std::vector<device::BoardChange>{})) {
            const device::BoardListing& board = change.board.listing;
            std::string record;
            if (change.kind == device::BoardChange::Kind::Left) {
                record = FormatBoardLeft(board, session.call.format);
            } else {
                const BoardAccess access = CheckAccess(board.path);
                record =
                    FormatBoardArrived(board, access.openable, access.refusal, session.call.format);
            }
            if (!session.console.Record(record)) {
                return kExitDone;
            }
        }
        Inbox::Arrival ignored;
        if (session.inbox.WaitUntil(std::chrono::steady_clock::now() + period, ignored) ==
            Inbox::Event::Interrupted) {
            return kExitDone;
        }
    }
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  watch [--json]               a line for each board that arrives or leaves, until Ctrl+C)";

}  // namespace

const CommandSpec& WatchCommand() {
    static constexpr CommandSpec kSpec{
        .name = "watch",
        .usage = kUsage,
        .options = kTextOrJson,
        .defaultWait = {},
        .opensBoard = false,
        .readWords = ReadNoWords,
        .run = RunWatch,
    };
    return kSpec;
}

}  // namespace cli
