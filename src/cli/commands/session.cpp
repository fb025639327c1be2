/*
 * Does the work that commands share: it lists the boards, opens the chosen one, sends command
 * texts and waits for replies of a given form. OpenChosenBoard has to succeed before anything is
 * sent or asked. Ask keeps the decoded values in state, which the commands read afterwards and
 * TakeAnalogChannel builds on. Board failures are put on the console where they are found, so
 * callers only have to choose an exit code.
 */
#include "cli/commands/session.h"

#include "cli/board_selection.h"
#include "cli/records.h"
#include "protocol/board_pins.h"
#include "protocol/commands.h"
#include "text/utf8.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using Wait = BoardConnection::Wait;

constexpr int kBoardVendorId = 0x04D8;
constexpr int kBoardProductId = 0x003F;

std::string Quoted(std::u16string_view command) {
    std::string quoted = "\"";
    quoted += text::ToUtf8(command);
    return quoted + "\"";
}

// Why `board` (its name in the sentence) could not be opened, as a sentence after
// "porvik-cli: " or after "not openable: ".
std::string OpenFailureText(const std::string& board, const device::OpenError& error) {
    std::string sentence;
    switch (error.reason) {
        case device::OpenFailure::NotPermitted:
            // A remedy replaces the whole sentence, so neither the board's name nor the system's
            // message goes with it.
            if (!error.remedy.empty()) {
                return text::ToUtf8(error.remedy);
            }
            sentence = "this user may not open " + board;
            break;
        case device::OpenFailure::HeldByOther:
            sentence = "another program holds " + board;
            break;
        case device::OpenFailure::Gone:
            sentence = board + " has gone";
            break;
        case device::OpenFailure::Other:
            sentence = board + " could not be opened";
            break;
    }
    if (!error.systemMessage.empty()) {
        sentence += " (" + text::ToUtf8(error.systemMessage) + ")";
    }
    return sentence;
}

}  // namespace

// The attempt to open is itself the check, so a board held by another program counts as not
// openable. No receiver is passed, and what the board sends meanwhile does not reach the inbox.
BoardAccess CheckAccess(const std::u16string& path) {
    CHidDevice link;
    if (link.Open(path, nullptr, nullptr)) {
        return {true, ""};
    }
    // The board is called "it" because the sentence follows "not openable: ".
    return {false, OpenFailureText("it", link.LastOpenError())};
}

// The board's connection shares the session's inbox, so an interruption there also ends a wait for
// the board. Nothing is listed or opened yet.
CommandSession::CommandSession(const Invocation& invocation, Console& console, Inbox& inbox)
    : call(invocation),
      console(console),
      inbox(inbox),
      board(inbox),
      monitor(device::GetHidPort(), kBoardVendorId, kBoardProductId) {}

// An empty list is a valid result, for no board present; nullopt means that the list could not be
// read.
std::optional<std::vector<device::BoardListing>> CommandSession::PresentBoards() {
    if (!monitor.Refresh()) {
        console.Message("porvik-cli: the system's list of HID devices could not be read");
        return std::nullopt;
    }
    std::vector<device::BoardListing> boards;
    for (const device::PresentBoard& present : monitor.Boards()) {
        boards.push_back(present.listing);
    }
    return boards;
}

void CommandSession::ExplainChoice(std::string_view why,
                                   const std::vector<device::BoardListing>& boards) {
    console.Message(std::string("porvik-cli: ") + std::string(why));
    for (const device::BoardListing& listed : boards) {
        console.Message("  " + FormatBoardNamed(listed));
    }
}

// The three failed choices all return kExitNoBoard. A failed open returns kExitNotPermitted only
// for lack of permission, and kExitBoardFailed for a board that is held, gone or otherwise
// unopenable.
int CommandSession::OpenChosenBoard() {
    const auto boards = PresentBoards();
    if (!boards) {
        return kExitBoardFailed;
    }
    const Selection selection = SelectBoard(*boards, call.board);
    switch (selection.outcome) {
        case Selection::Outcome::NoBoard:
            console.Message("porvik-cli: no board is present");
            return kExitNoBoard;
        case Selection::Outcome::NoMatch:
            // The selection holds no boards in this case, so the full list is shown to choose
            // from.
            ExplainChoice(
                "no board has the serial number, location or path \"" + call.board + "\"; present:",
                *boards);
            return kExitNoBoard;
        case Selection::Outcome::Several:
            // Boards that share a serial number can all match a selector, so the second text asks
            // for a location or path only.
            ExplainChoice(call.board.empty()
                              ? "several boards are present; choose one with --board "
                                "SERIAL, LOCATION or PATH:"
                              : "several boards match \"" + call.board +
                                    "\"; choose one by its location or path:",
                          selection.boards);
            return kExitNoBoard;
        case Selection::Outcome::Chosen:
            break;
    }
    // Chosen comes with exactly one board, so front() is valid, and the reference lasts as long as
    // selection.
    const std::u16string& path = selection.boards.front().path;
    if (board.Open(path)) {
        return kExitDone;
    }
    console.Message("porvik-cli: " +
                    OpenFailureText("the board at " + text::ToUtf8(path), board.OpenError()));
    return board.OpenError().reason == device::OpenFailure::NotPermitted ? kExitNotPermitted
                                                                         : kExitBoardFailed;
}

bool CommandSession::Send(std::u16string_view command) {
    if (board.Send(command)) {
        return true;
    }
    std::string why;
    // An unresponsive link is not Alive either, so this test has to come first to give the more
    // exact reason. If the link is still alive, the message gives no reason.
    if (board.TakesNoOutput()) {
        why = " within " + std::to_string(CHidDevice::kWriteTimeout.count()) +
              " ms; it takes no output";
    } else if (!board.Alive()) {
        why = "; it has left or failed";
    }
    console.Message("porvik-cli: the board did not take " + Quoted(command) + why);
    return false;
}

std::optional<std::u16string> CommandSession::Ask(std::u16string_view command,
                                                  protocol::ReplyForm form) {
    if (!Send(command)) {
        return std::nullopt;
    }
    Inbox::Arrival answer;
    const Wait wait = board.WaitFor(
        Clock::now() + call.wait,
        [&](std::u16string_view reply) {
            // Decoded into a copy, so a reply of another form leaves state untouched. The copy
            // starts from state, so whatever the decoder does not write keeps its earlier value.
            protocol::BoardStateRecord decoded = state;
            if (protocol::DecodeReply(reply, decoded) != form) {
                return false;
            }
            state = decoded;
            return true;
        },
        answer);
    switch (wait) {
        case Wait::Answer:
            // The wait ends this way only after the function above accepted the reply, so state
            // already holds its values.
            return std::move(answer.text);
        case Wait::BoardGone:
            console.Message("porvik-cli: the board left before it answered " + Quoted(command));
            break;
        case Wait::Interrupted:
            console.Message("porvik-cli: interrupted before the board answered " + Quoted(command));
            break;
        case Wait::TimedOut:
            console.Message("porvik-cli: the board did not answer " + Quoted(command) + " within " +
                            std::to_string(call.wait.count()) + " ms");
            break;
    }
    return std::nullopt;
}

// Records the command that was sent, not an answer, since none is awaited.
int CommandSession::SendAndShow(const std::u16string& command) {
    if (!Send(command)) {
        return kExitBoardFailed;
    }
    console.Record(text::ToUtf8(command));
    return kExitDone;
}

// The setup command carries the directions and pull-ups of all pins, so the board's present setup
// is read first and only the channel's pin is changed in it; otherwise the other pins would lose
// theirs. The call must hold a valid channel, because the pin looked up for it is dereferenced.
bool CommandSession::TakeAnalogChannel() {
    if (!Ask(protocol::kPortInCommand, protocol::ReplyForm::PortState)) {
        return false;
    }
    const protocol::PinSetting& analog = protocol::kAnalogPinSetting;
    const protocol::PortSetup setup = protocol::WithPinSetup(
        protocol::ReportedPortSetup(state), *protocol::AnalogChannelPin(call.channelIndex),
        analog.input, analog.pullUp);
    // The channel is selected only if the setup was taken, and true means that both writes were
    // taken, not that the board answered.
    return Send(protocol::PortSetupCommand(setup.portBDirections, setup.portBPullUps,
                                           setup.portCDirections)) &&
           Send(protocol::AdcSelectCommand(call.channelIndex));
}

// True tells the caller to go on with its records, and false comes only from a csv header that the
// console refused.
bool CommandSession::RecordCsvHeader(std::string_view header) {
    return call.format != Format::Csv || console.Record(header);
}

}  // namespace cli
