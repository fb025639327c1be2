#include "cli/cli_program.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "cli/board_connection.h"
#include "cli/board_selection.h"
#include "cli/cli_arguments.h"
#include "cli/records.h"
#include "device/board_monitor.h"
#include "porvik_version.h"
#include "protocol/commands.h"
#include "protocol/reply_decoder.h"
#include "text/utf8.h"

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using Wait = BoardConnection::Wait;

constexpr int kBoardVendorId = 0x04D8;
constexpr int kBoardProductId = 0x003F;
// How long watch trusts the system's notices before it looks at the boards all the same, in
// case one went missing; and how often it looks where the system gives none.
constexpr std::chrono::seconds kWatchSafetyPeriod{2};
constexpr std::chrono::milliseconds kWatchPeriodWithoutNotices{500};

std::string Utf8(std::u16string_view text) {
    return text::ToUtf8(text);
}

std::string Quoted(std::u16string_view text) {
    std::string quoted = "\"";
    quoted += Utf8(text);
    return quoted + "\"";
}

// Why `board` (its name in the sentence) could not be opened, as a sentence after
// "porvik-cli: " or after "not openable: ".
std::string OpenFailureText(const std::string& board, const device::OpenError& error) {
    std::string text;
    switch (error.reason) {
        case device::OpenFailure::NotPermitted:
            if (!error.remedy.empty()) {
                return Utf8(error.remedy);
            }
            text = "this user may not open " + board;
            break;
        case device::OpenFailure::HeldByOther:
            text = "another program holds " + board;
            break;
        case device::OpenFailure::Gone:
            text = board + " has gone";
            break;
        case device::OpenFailure::Other:
            text = board + " could not be opened";
            break;
    }
    if (!error.systemMessage.empty()) {
        text += " (" + Utf8(error.systemMessage) + ")";
    }
    return text;
}

// Whether this user may open a board, and if not, why.
struct Access {
    bool openable;
    std::string refusal;
};

Access CheckAccess(const std::u16string& path) {
    CHidDevice link;
    if (link.Open(path, nullptr, nullptr)) {
        return {true, ""};
    }
    return {false, OpenFailureText("it", link.LastOpenError())};
}

class CliProgram {
  public:
    CliProgram(const Invocation& invocation, Console& console, Inbox& inbox)
        : call_(invocation), console_(console), inbox_(inbox), board_(inbox) {}

    int Run() {
        switch (call_.command) {
            case Command::List:
                return List();
            case Command::Watch:
                return Watch();
            default:
                break;
        }
        if (const int opened = OpenChosenBoard(); opened != kExitDone) {
            return opened;
        }
        switch (call_.command) {
            case Command::BoardVersion:
                return BoardVersion();
            case Command::Ports:
                return Ports();
            case Command::Adc:
                return Adc();
            case Command::Stream:
                return Stream();
            case Command::Setup:
                return SendAndShow(protocol::PortSetupCommand(call_.setup.portBDirections,
                                                              call_.setup.portBPullUps,
                                                              call_.setup.portCDirections));
            case Command::Out:
                return SendAndShow(protocol::PortOutputCommand(call_.levels.portBLevels,
                                                               call_.levels.portCLevels));
            case Command::Send:
                return SendText();
            case Command::Boot:
                return SendAndShow(std::u16string(protocol::kBootCommand));
            default:
                return kExitUsage;
        }
    }

  private:
    // The boards present, as the monitor lists them; nothing when the system's list could not
    // be read.
    std::optional<std::vector<device::BoardListing>> PresentBoards() {
        if (!monitor_.Refresh()) {
            console_.Message("porvik-cli: the system's list of HID devices could not be read");
            return std::nullopt;
        }
        std::vector<device::BoardListing> boards;
        for (const device::PresentBoard& board : monitor_.Boards()) {
            boards.push_back(board.listing);
        }
        return boards;
    }

    int List() {
        const auto boards = PresentBoards();
        if (!boards) {
            return kExitBoardFailed;
        }
        for (const device::BoardListing& board : *boards) {
            const Access access = CheckAccess(board.path);
            if (!console_.Record(
                    FormatBoard(board, access.openable, access.refusal, call_.format))) {
                break;
            }
        }
        return kExitDone;
    }

    // One line for each board that arrives or leaves, as the system's notices tell, until
    // interrupted or the reader goes away.
    int Watch() {
        const bool notices = monitor_.Watch([this] { inbox_.Notify(); });
        const auto period =
            notices ? std::chrono::milliseconds(kWatchSafetyPeriod) : kWatchPeriodWithoutNotices;
        while (true) {
            const auto changes = monitor_.Refresh();
            for (const device::BoardChange& change :
                 changes.value_or(std::vector<device::BoardChange>{})) {
                const device::BoardListing& board = change.board.listing;
                std::string record;
                if (change.kind == device::BoardChange::Kind::Left) {
                    record = FormatBoardLeft(board, call_.format);
                } else {
                    const Access access = CheckAccess(board.path);
                    record =
                        FormatBoardArrived(board, access.openable, access.refusal, call_.format);
                }
                if (!console_.Record(record)) {
                    return kExitDone;
                }
            }
            Inbox::Arrival ignored;
            if (inbox_.WaitUntil(Clock::now() + period, ignored) == Inbox::Event::Interrupted) {
                return kExitDone;
            }
        }
    }

    // Lists each of `boards` as a message, after `why`.
    void ExplainChoice(std::string_view why, const std::vector<device::BoardListing>& boards) {
        console_.Message(std::string("porvik-cli: ") + std::string(why));
        for (const device::BoardListing& board : boards) {
            console_.Message("  " + FormatBoardNamed(board));
        }
    }

    int OpenChosenBoard() {
        const auto boards = PresentBoards();
        if (!boards) {
            return kExitBoardFailed;
        }
        const Selection selection = SelectBoard(*boards, call_.board);
        switch (selection.outcome) {
            case Selection::Outcome::NoBoard:
                console_.Message("porvik-cli: no board is present");
                return kExitNoBoard;
            case Selection::Outcome::NoMatch:
                ExplainChoice("no board has the serial number, location or path \"" + call_.board +
                                  "\"; present:",
                              *boards);
                return kExitNoBoard;
            case Selection::Outcome::Several:
                ExplainChoice(call_.board.empty()
                                  ? "several boards are present; choose one with --board "
                                    "SERIAL, LOCATION or PATH:"
                                  : "several boards match \"" + call_.board +
                                        "\"; choose one by its location or path:",
                              selection.boards);
                return kExitNoBoard;
            case Selection::Outcome::Chosen:
                break;
        }
        const std::u16string& path = selection.boards.front().path;
        if (board_.Open(path)) {
            return kExitDone;
        }
        console_.Message("porvik-cli: " +
                         OpenFailureText("the board at " + Utf8(path), board_.OpenError()));
        return board_.OpenError().reason == device::OpenFailure::NotPermitted ? kExitNotPermitted
                                                                              : kExitBoardFailed;
    }

    bool Send(std::u16string_view command) {
        if (board_.Send(command)) {
            return true;
        }
        std::string why;
        if (board_.TakesNoOutput()) {
            why = " within " + std::to_string(CHidDevice::kWriteTimeout.count()) +
                  " ms; it takes no output";
        } else if (!board_.Alive()) {
            why = "; it has left or failed";
        }
        console_.Message("porvik-cli: the board did not take " + Quoted(command) + why);
        return false;
    }

    // Sends `command` and waits, until the --wait time has passed, for the first text whose
    // reply form is `form`; decodes it into `state_`.
    std::optional<std::u16string> Ask(std::u16string_view command, protocol::ReplyForm form) {
        if (!Send(command)) {
            return std::nullopt;
        }
        Inbox::Arrival answer;
        const Wait wait = board_.WaitFor(
            Clock::now() + call_.wait,
            [&](std::u16string_view text) {
                protocol::BoardStateRecord decoded = state_;
                if (protocol::DecodeReply(text, decoded) != form) {
                    return false;
                }
                state_ = decoded;
                return true;
            },
            answer);
        switch (wait) {
            case Wait::Answer:
                return std::move(answer.text);
            case Wait::BoardGone:
                console_.Message("porvik-cli: the board left before it answered " +
                                 Quoted(command));
                break;
            case Wait::Interrupted:
                console_.Message("porvik-cli: interrupted before the board answered " +
                                 Quoted(command));
                break;
            case Wait::TimedOut:
                console_.Message("porvik-cli: the board did not answer " + Quoted(command) +
                                 " within " + std::to_string(call_.wait.count()) + " ms");
                break;
        }
        return std::nullopt;
    }

    bool RecordCsvHeader() {
        return call_.format != Format::Csv ||
               console_.Record(CsvHeader(call_.command, call_.streamSource));
    }

    int BoardVersion() {
        const auto version = Ask(protocol::kVersionCommand, protocol::ReplyForm::None);
        if (!version) {
            return kExitBoardFailed;
        }
        console_.Record(FormatBoardVersion(Utf8(*version), call_.format));
        return kExitDone;
    }

    int Ports() {
        if (!Ask(protocol::kPortInCommand, protocol::ReplyForm::PortState)) {
            return kExitBoardFailed;
        }
        if (RecordCsvHeader()) {
            for (const protocol::BoardPin& pin : protocol::kBoardPins) {
                if (!console_.Record(FormatPin(pin, state_, call_.format))) {
                    break;
                }
            }
        }
        return kExitDone;
    }

    // Makes the channel's pin an analogue input as the dialog's channel list does: the port
    // setup with that pin an input without pull-up, then the channel's selection. The other
    // pins keep the directions and pull-ups that the board reports.
    bool TakeAnalogChannel() {
        if (!Ask(protocol::kPortInCommand, protocol::ReplyForm::PortState)) {
            return false;
        }
        const protocol::PinSetting& analog = protocol::kAnalogPinSetting;
        const protocol::PortSetup setup = protocol::WithPinSetup(
            protocol::ReportedPortSetup(state_), *protocol::AnalogChannelPin(call_.channelIndex),
            analog.input, analog.pullUp);
        return Send(protocol::PortSetupCommand(setup.portBDirections, setup.portBPullUps,
                                               setup.portCDirections)) &&
               Send(protocol::AdcSelectCommand(call_.channelIndex));
    }

    int Adc() {
        if (!TakeAnalogChannel() ||
            !Ask(protocol::AdcReadCommand(call_.channelIndex), protocol::ReplyForm::Adc)) {
            return kExitBoardFailed;
        }
        if (RecordCsvHeader()) {
            console_.Record(FormatAdcReading(call_.channelIndex, state_.m_nAdcValue, call_.format));
        }
        return kExitDone;
    }

    int Stream() {
        const bool adc = call_.streamSource == StreamSource::Adc;
        if (adc && !TakeAnalogChannel()) {
            return kExitBoardFailed;
        }
        if (!Send(adc ? protocol::ContinuousAdcCommand(call_.channelIndex)
                      : std::u16string(protocol::kContinuousPortCommand))) {
            return kExitBoardFailed;
        }
        const Clock::time_point start = Clock::now();
        // The arguments keep both within the clock's range.
        const Clock::time_point end =
            call_.duration ? start + *call_.duration : Clock::time_point::max();
        const Clock::time_point firstReplyDue = std::min(end, start + call_.wait);
        long long lines = 0;
        bool reading = RecordCsvHeader();
        while (reading && (!call_.count || lines < *call_.count)) {
            Inbox::Arrival reply;
            const Wait wait = board_.WaitFor(
                lines == 0 ? firstReplyDue : end,
                [&](std::u16string_view text) {
                    return protocol::DecodeReply(text, state_) == protocol::ReplyForm::Input;
                },
                reply);
            if (wait == Wait::BoardGone) {
                console_.Message("porvik-cli: the board left after " + std::to_string(lines) +
                                 " lines");
                return kExitBoardFailed;
            }
            if (wait == Wait::TimedOut && lines == 0 && firstReplyDue < end) {
                console_.Message("porvik-cli: the board did not answer continuous input within " +
                                 std::to_string(call_.wait.count()) + " ms");
                // It may have taken the command all the same.
                Send(protocol::kContinuousEndCommand);
                return kExitBoardFailed;
            }
            if (wait != Wait::Answer) {
                break;  // interrupted, or the time is up
            }
            reading = console_.Record(adc ? FormatStreamedAdc(reply.time, call_.channelIndex,
                                                              state_.m_nAdcValue, call_.format)
                                          : FormatStreamedLevels(reply.time, state_, call_.format));
            ++lines;
        }
        return Send(protocol::kContinuousEndCommand) ? kExitDone : kExitBoardFailed;
    }

    int SendAndShow(const std::u16string& command) {
        if (!Send(command)) {
            return kExitBoardFailed;
        }
        console_.Record(Utf8(command));
        return kExitDone;
    }

    int SendText() {
        if (!Send(text::FromUtf8(call_.text))) {
            return kExitBoardFailed;
        }
        const Clock::time_point end = Clock::now() + call_.wait;
        Inbox::Arrival reply;
        Wait wait;
        while ((wait = board_.WaitFor(
                    end, [](std::u16string_view) { return true; }, reply)) == Wait::Answer) {
            if (!console_.Record(Utf8(reply.text))) {
                return kExitDone;
            }
        }
        if (wait == Wait::BoardGone) {
            console_.Message("porvik-cli: the board left");
            return kExitBoardFailed;
        }
        return kExitDone;
    }

    const Invocation& call_;
    Console& console_;
    Inbox& inbox_;
    BoardConnection board_;
    device::BoardMonitor monitor_{device::GetHidPort(), kBoardVendorId, kBoardProductId};
    protocol::BoardStateRecord state_;
};

}  // namespace

int RunCli(const std::vector<std::string>& words, Console& console, Inbox& inbox) {
    std::string error;
    const std::optional<Invocation> invocation = ParseArguments(words, error);
    if (!invocation) {
        console.Message("porvik-cli: " + error);
        console.Message("Try porvik-cli --help.");
        return kExitUsage;
    }
    if (invocation->command == Command::Help) {
        console.Record(UsageText());
        return kExitDone;
    }
    if (invocation->command == Command::Version) {
        console.Record("porvik-cli " PORVIK_VERSION);
        return kExitDone;
    }
    return CliProgram(*invocation, console, inbox).Run();
}

}  // namespace cli
