/*
 * Decides at each tick whether to search, from a request flag and the time since the last search;
 * without notices, SearchEnded sets the wait that Pause returns.
 */
#include "app/search_schedule.h"

#include <algorithm>

bool SearchSchedule::TakeDueSearch() {
    const Clock::time_point now = m_now();
    // Cleared before the search runs, so a request made during it survives to the next tick.
    const bool requested = m_requested.exchange(false);
    if (!requested) {
        if (now - m_lastSearch < Pause()) {
            return false;
        }
    }
    m_lastSearch = now;
    return true;
}

std::chrono::milliseconds SearchSchedule::Pause() const {
    if (!m_noticesAvailable) {
        return m_retryDelay;
    }
    return m_connected ? kSafetyPeriodWhileConnected : kSafetyPeriod;
}

void SearchSchedule::SearchEnded(bool openFailed) {
    if (!openFailed || m_noticesAvailable) {
        m_retryDelay = std::chrono::milliseconds(0);
        return;
    }
    // Failures in a row give 250, 500, 1000 and 2000 ms, then stay at 2000.
    m_retryDelay = m_retryDelay.count() == 0 ? kFirstRetryDelay
                                             : std::min(m_retryDelay * 2, kLongestRetryDelay);
}
