#include "cli/board_connection.h"

#include <algorithm>

namespace cli {

namespace {

// How often a wait looks whether the board is still there: the link notices a removal by
// itself, but tells nobody.
constexpr std::chrono::milliseconds kHealthCheckPeriod{20};

}  // namespace

void BoardConnection::OnReceive(void* user, const char16_t* text) {
    static_cast<BoardConnection*>(user)->inbox_.Post(text);
}

BoardConnection::Wait BoardConnection::WaitFor(
    Clock::time_point deadline, const std::function<bool(std::u16string_view)>& wanted,
    Inbox::Arrival& answer) {
    while (true) {
        const Clock::time_point now = Clock::now();
        if (now > deadline) {
            return Alive() ? Wait::TimedOut : Wait::BoardGone;
        }
        switch (inbox_.WaitUntil(std::min(deadline, now + kHealthCheckPeriod), answer)) {
            case Inbox::Event::Interrupted:
                return Wait::Interrupted;
            case Inbox::Event::Text:
                if (wanted(answer.text)) {
                    return Wait::Answer;
                }
                break;
            case Inbox::Event::TimedOut:
                if (!Alive()) {
                    return Wait::BoardGone;
                }
                break;
        }
    }
}

}  // namespace cli
