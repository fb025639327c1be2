#include "app/search_schedule.h"

bool SearchSchedule::TakeDueSearch(Clock::time_point now) {
    const bool requested = m_requested.exchange(false);
    if (!requested && m_noticesAvailable && now - m_lastSearch < kSafetyPeriod) {
        return false;
    }
    m_lastSearch = now;
    return true;
}
