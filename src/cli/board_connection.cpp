#include "cli/board_connection.h"

namespace cli {

void BoardConnection::OnReceive(void* user, const char16_t* text) {
    static_cast<BoardConnection*>(user)->inbox_.Post(text);
}

BoardConnection::Wait BoardConnection::WaitFor(
    Clock::time_point deadline, const std::function<bool(std::u16string_view)>& wanted,
    std::u16string& answer) {
    while (true) {
        switch (inbox_.WaitUntil(deadline, answer)) {
            case Inbox::Event::Interrupted:
                return Wait::Interrupted;
            case Inbox::Event::Text:
                if (wanted(answer)) {
                    return Wait::Answer;
                }
                if (Clock::now() >= deadline) {
                    return Wait::TimedOut;
                }
                break;
            case Inbox::Event::Notice:
                // What the board sent before its link broke has been taken by now.
                if (!Alive()) {
                    return Wait::BoardGone;
                }
                break;
            case Inbox::Event::TimedOut:
                return Wait::TimedOut;
        }
    }
}

}  // namespace cli
