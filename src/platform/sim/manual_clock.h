#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace sim {

// Time that moves only when a test moves it. What falls due as it moves runs on the thread that
// calls Advance, before Advance returns, so a verdict never depends on how busy the machine is.
class ManualClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Listener = std::function<void(TimePoint now)>;

    // Any thread.
    TimePoint Now() const;
    // Moves time on by `step`, then calls every listener with the new time.
    void Advance(std::chrono::milliseconds step);

    // `listener` is called on each Advance until its id is removed; removal waits for a call
    // under way, after which the listener is never called again.
    int AddListener(Listener listener);
    void RemoveListener(int id);

  private:
    std::atomic<TimePoint::rep> now_{0};
    std::mutex listenersMutex_;
    std::map<int, Listener> listeners_;
    int nextListenerId_ = 0;
};

}  // namespace sim
