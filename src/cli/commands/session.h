#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/board_connection.h"
#include "cli/console.h"
#include "cli/inbox.h"
#include "cli/invocation.h"
#include "device/board_list.h"
#include "device/board_monitor.h"
#include "protocol/board_state.h"
#include "protocol/reply_decoder.h"

namespace cli {

// Whether this user may open a board, and if not, why.
struct BoardAccess {
    bool openable;
    std::string refusal;
};

BoardAccess CheckAccess(const std::u16string& path);

// What a command runs with: the command line, the console, the boards present and the link to
// the chosen one; and the steps that several commands take, each saying on the console why it
// failed.
class CommandSession {
  public:
    CommandSession(const Invocation& invocation, Console& console, Inbox& inbox);

    // The boards present, as the monitor lists them; nothing when the system's list could not
    // be read.
    std::optional<std::vector<device::BoardListing>> PresentBoards();
    // Opens the board that --board chooses, or the only one present; the exit code.
    int OpenChosenBoard();

    bool Send(std::u16string_view command);
    // Sends `command` and waits, until the --wait time has passed, for the first text whose
    // reply form is `form`; decodes it into `state`.
    std::optional<std::u16string> Ask(std::u16string_view command, protocol::ReplyForm form);
    // Sends `command` and records it.
    int SendAndShow(const std::u16string& command);
    // Makes the channel's pin an analogue input as the dialog's channel list does: the port
    // setup with that pin an input without pull-up, then the channel's selection. The other
    // pins keep the directions and pull-ups that the board reports.
    bool TakeAnalogChannel();
    // The header line of CSV records, when they are chosen; false once nobody reads them.
    bool RecordCsvHeader(std::string_view header);

    const Invocation& call;
    Console& console;
    Inbox& inbox;
    BoardConnection board;
    device::BoardMonitor monitor;
    // What the chosen board last reported.
    protocol::BoardStateRecord state;

  private:
    // Lists each of `boards` as a message, after `why`.
    void ExplainChoice(std::string_view why, const std::vector<device::BoardListing>& boards);
};

}  // namespace cli
