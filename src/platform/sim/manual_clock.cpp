/*
 * Keeps the time as an atomic tick count, so Now needs no lock, and guards the listeners with a
 * mutex.
 */
#include "platform/sim/manual_clock.h"

namespace sim {

ManualClock::TimePoint ManualClock::Now() const {
    return TimePoint(TimePoint::duration(now_.load()));
}

void ManualClock::Advance(std::chrono::milliseconds step) {
    std::lock_guard lock(listenersMutex_);
    now_ += std::chrono::duration_cast<TimePoint::duration>(step).count();
    const TimePoint now = Now();
    // The mutex stays held during these calls, so a listener must not call Advance, AddListener or
    // RemoveListener.
    for (const auto& [id, listener] : listeners_)
        listener(now);
}

int ManualClock::AddListener(Listener listener) {
    std::lock_guard lock(listenersMutex_);
    listeners_.emplace(nextListenerId_, std::move(listener));
    return nextListenerId_++;
}

void ManualClock::RemoveListener(int id) {
    std::lock_guard lock(listenersMutex_);
    listeners_.erase(id);
}

}  // namespace sim
