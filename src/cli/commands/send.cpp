// send TEXT: any command text, and what the board sends back for a while.
#include "cli/commands/command.h"
#include "cli/commands/session.h"
#include "text/utf8.h"

namespace cli {

namespace {

using Wait = BoardConnection::Wait;

// Nothing marks the last reply, so this is how long the command listens, not just an upper bound
// as for a command that awaits one answer.
constexpr std::chrono::milliseconds kSendWait{500};

bool ReadSendWords(const std::vector<std::string>& words, Invocation& invocation,
                   std::string& error) {
    if (words.size() != 1) {
        error = "send takes one command text (quote one with blanks)";
        return false;
    }
    invocation.text = words[0];
    return true;
}

int RunSend(CommandSession& session) {
    // The text is kept as UTF-8 in the invocation and turned into UTF-16 only here, as the board's
    // link takes it.
    if (!session.Send(text::FromUtf8(session.call.text))) {
        return kExitBoardFailed;
    }
    // Fixed once, after the write, so replies do not extend it: with 500 ms, a reply after 400 ms
    // leaves 100 ms for more.
    const auto end = std::chrono::steady_clock::now() + session.call.wait;
    Inbox::Arrival reply;
    Wait wait;
    // Accepting every text makes WaitFor hand over each reply in turn; any other result ends the
    // loop.
    while ((wait = session.board.WaitFor(
                end, [](std::u16string_view) { return true; }, reply)) == Wait::Answer) {
        if (!session.console.Record(text::ToUtf8(reply.text))) {
            return kExitDone;
        }
    }
    if (wait == Wait::BoardGone) {
        session.console.Message("porvik-cli: the board left");
        return kExitBoardFailed;
    }
    // Time running out and an interruption both end here as success, even if no reply came.
    return kExitDone;
}

// Its lines of --help.
constexpr std::string_view kUsage = R"(
  send TEXT [--wait MS]        any command text; prints what the board sends within MS
                               milliseconds (500))";

}  // namespace

const CommandSpec& SendCommand() {
    static constexpr CommandSpec kSpec{
        .name = "send",
        .usage = kUsage,
        .options = kBoardOption | kWaitOption,
        .defaultWait = kSendWait,
        .opensBoard = true,
        .readWords = ReadSendWords,
        .run = RunSend,
    };
    return kSpec;
}

}  // namespace cli
