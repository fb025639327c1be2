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
    std::u16string& answer) {
    while (true) {
        const Clock::time_point slice = std::min(deadline, Clock::now() + kHealthCheckPeriod);
        switch (inbox_.WaitUntil(slice, answer)) {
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
            case Inbox::Event::TimedOut:
                if (!Alive()) {
                    return Wait::BoardGone;
                }
                if (slice == deadline) {
                    return Wait::TimedOut;
                }
                break;
        }
    }
}

}  // namespace cli
