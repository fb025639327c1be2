#include "cli/board_connection.h"

namespace cli {

void BoardConnection::OnReceive(void* user, const char16_t* text) {
    static_cast<BoardConnection*>(user)->inbox_.Post(text);
}

BoardConnection::Wait BoardConnection::WaitFor(
    Clock::time_point deadline, const std::function<bool(std::u16string_view)>& wanted,
    Inbox::Arrival& answer) {
    while (true) {
        // Looked at on every pass: a reader slower than the board never empties the inbox.
        if (Clock::now() > deadline) {
            return Alive() ? Wait::TimedOut : Wait::BoardGone;
        }
        switch (inbox_.WaitUntil(deadline, answer)) {
            case Inbox::Event::Interrupted:
                return Wait::Interrupted;
            case Inbox::Event::Text:
                if (wanted(answer.text)) {
                    return Wait::Answer;
                }
                break;
            case Inbox::Event::Notice:
                // What the board sent before its link broke has been taken by now.
                if (!Alive()) {
                    return Wait::BoardGone;
                }
                break;
            case Inbox::Event::TimedOut:
                return Alive() ? Wait::TimedOut : Wait::BoardGone;
        }
    }
}

}  // namespace cli
