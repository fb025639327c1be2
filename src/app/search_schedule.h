#pragma once

#include <atomic>
#include <chrono>

// When the connection supervisor searches for the board: on the tick after a notice that a HID
// interface arrived or left, or after the link died, and once every safety period in case a
// notice went missing. Without notices from the system, on every tick.
class SearchSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kSafetyPeriod{2};

    // Any thread: the next tick searches.
    void RequestSearch() { m_requested.store(true); }
    // UI thread.
    void SetNoticesAvailable(bool available) { m_noticesAvailable = available; }
    // UI thread, once a tick: true when this tick searches, which then counts as made.
    bool TakeDueSearch(Clock::time_point now);

  private:
    std::atomic<bool> m_requested{true};  // the first tick searches
    bool m_noticesAvailable = false;
    Clock::time_point m_lastSearch{};
};
