#pragma once

#include <atomic>
#include <chrono>
#include <functional>

// When the connection supervisor searches for the board: on the tick after a notice that a HID
// interface arrived or left, or after the link died, and once every safety period in case a
// notice went missing. Without notices from the system, on every tick, except that a board found
// but not opened is tried again only after a delay that doubles with each failure in a row.
// While a board is connected a missed notice can only hide another board from the board menu (a
// link that dies asks for a search itself), so the safety search is rarer then: under Wine each
// one costs hundreds of server requests.
class SearchSchedule {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;
    static constexpr std::chrono::seconds kSafetyPeriod{2};
    static constexpr std::chrono::seconds kSafetyPeriodWhileConnected{10};
    static constexpr std::chrono::milliseconds kFirstRetryDelay{250};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{2000};

    explicit SearchSchedule(Now now = Clock::now) : m_now(std::move(now)) {}

    // Any thread: the next tick searches.
    void RequestSearch() { m_requested.store(true); }
    // UI thread.
    void SetNoticesAvailable(bool available) { m_noticesAvailable = available; }
    // UI thread: whether a board is connected with its link alive.
    void SetConnected(bool connected) { m_connected = connected; }
    // UI thread, once a tick: true when this tick searches, which then counts as made.
    bool TakeDueSearch();
    // UI thread, after each search: whether it found a board that could not be opened. Opening
    // it again is left to the next notice or safety search, or without notices to the delay.
    void SearchEnded(bool openFailed);

  private:
    // How long after the last search the next one is due without a request.
    std::chrono::milliseconds Pause() const;

    const Now m_now;
    std::atomic<bool> m_requested{true};  // the first tick searches
    bool m_noticesAvailable = false;
    bool m_connected = false;
    Clock::time_point m_lastSearch{};
    std::chrono::milliseconds m_retryDelay{0};  // 0 while the last search did not fail an open
};
