#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace cli {

// What a command waits for: the texts the board sends, in arrival order, notices (a board came
// or went, the link broke), and an interruption (Ctrl+C, the terminal or console going away, a
// request to terminate). Any thread may post, notify or interrupt; one thread waits.
class Inbox {
  public:
    enum class Event { Text, Notice, Interrupted, TimedOut };

    // A text with the time it was posted, which a reader that falls behind would not know.
    struct Arrival {
        std::u16string text;
        std::chrono::system_clock::time_point time;
    };

    // Texts waiting beyond this many are dropped, oldest first, as a HID device's own queue
    // drops reports that nobody reads.
    static constexpr std::size_t kMaxWaitingTexts = 4096;

    void Post(std::u16string text);
    // Notices that come before a wait takes one are told once.
    void Notify();
    void Interrupt();
    bool Interrupted() const;

    // The oldest text not yet taken; or Interrupted, as soon as an interruption has come, before
    // any text; or Notice, once the texts are taken; or TimedOut at `deadline`.
    Event WaitUntil(std::chrono::steady_clock::time_point deadline, Arrival& arrival);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Arrival> texts_;
    bool noticed_ = false;
    bool interrupted_ = false;
};

}  // namespace cli
