/*
 * Collects control changes posted by worker threads and applies them on the UI thread. A post
 * stores its change in m_pending under the mutex and asks the window for a wake; ApplyPending
 * later swaps the list out and touches the controls with the mutex released. Posts are refused
 * until SetTarget has given the queue a window.
 */
#include "afx/control_update_queue.h"

#include <algorithm>

#include "afx/ui_port.h"

namespace afx {

ControlUpdateQueue::ControlUpdateQueue(std::function<Clock::time_point()> now)
    : m_now(std::move(now)) {}

void ControlUpdateQueue::SetTarget(DialogWindow* window) {
    std::lock_guard lock(m_mutex);
    m_target = window;
    // Changes meant for the previous window must not reach the next. The wake flag is cleared
    // below for the same reason: left set, it would keep posts to a new window from asking for a
    // call.
    m_pending.clear();
    ++m_generation;
    m_wakeRequested = false;
}

bool ControlUpdateQueue::Post(Update update) {
    std::lock_guard lock(m_mutex);
    if (m_target == nullptr) {
        return false;
    }
    // The move happens inside the assignment, after PendingFor has read the id and property, so
    // the key is still intact.
    PendingFor(update.controlId, update.property) = std::move(update);
    RequestWake();
    return true;
}

bool ControlUpdateQueue::PostText(int controlId, std::u16string_view text) {
    std::lock_guard lock(m_mutex);
    if (m_target == nullptr) {
        return false;
    }
    // Into the storage of the change it replaces, if any.
    PendingFor(controlId, Property::Text).text.assign(text);
    RequestWake();
    return true;
}

bool ControlUpdateQueue::PostChecks(std::span<const std::pair<int, int>> checks) {
    std::lock_guard lock(m_mutex);
    if (m_target == nullptr) {
        return false;
    }
    if (checks.empty()) {
        return true;
    }
    for (const auto& [controlId, state] : checks) {
        PendingFor(controlId, Property::Check).state = state;
    }
    RequestWake();
    return true;
}

// Searches from m_searchFrom to the end, then wraps round: with 3 changes and a start at 2 the
// order is 2, 0, 1. The start is capped at the size because the list may have shrunk since.
ControlUpdateQueue::Update& ControlUpdateQueue::SearchPending(int controlId, Property property) {
    const auto same = [&](const Update& pending) {
        return pending.controlId == controlId && pending.property == property;
    };
    const auto from =
        m_pending.begin() + static_cast<std::ptrdiff_t>(std::min(m_searchFrom, m_pending.size()));
    auto found = std::find_if(from, m_pending.end(), same);
    if (found == m_pending.end()) {
        found = std::find_if(m_pending.begin(), from, same);
        if (found == from) {
            m_pending.push_back({controlId, property, {}, 0});
            found = m_pending.end() - 1;
        }
    }
    m_searchFrom = static_cast<std::size_t>(found - m_pending.begin()) + 1;
    return *found;
}

void ControlUpdateQueue::RequestWake() {
    if (!m_wakeRequested) {
        // A request that failed leaves the next post to ask again.
        m_wakeRequested = m_target->RequestDeferredWork();
    }
}

void ControlUpdateQueue::ApplyPending() {
    DialogWindow* target;
    {
        std::lock_guard lock(m_mutex);
        target = m_target;
        if (target == nullptr || m_pending.empty()) {
            m_wakeRequested = false;
            return;
        }
        const Clock::time_point now = m_now();
        // Before the first application the period counts as passed. If 4.2 ms have gone by, the
        // remaining 10.8 are rounded up to 11, so that the call does not come early.
        const auto sinceLast = m_lastApplied ? now - *m_lastApplied : kDisplayPeriod;
        if (sinceLast < kDisplayPeriod &&
            target->ScheduleDeferredWork(
                std::chrono::ceil<std::chrono::milliseconds>(kDisplayPeriod - sinceLast))) {
            return;  // the scheduled call applies these and whatever comes meanwhile
        }
        // The pending list goes on in the storage of the last one applied.
        m_applying.swap(m_pending);
        ++m_generation;
        m_wakeRequested = false;
        m_lastApplied = now;
    }
    // The mutex is free here, so posters need not wait for the controls, and a control's handler
    // may itself post.
    for (const Update& update : m_applying) {
        Apply(*target, update);
    }
    m_applying.clear();
}

void ControlUpdateQueue::Apply(DialogWindow& target, const Update& update) {
    if (update.property == Property::Text) {
        if (target.GetItemText(update.controlId) != update.text) {
            target.SetItemText(update.controlId, update.text);
        }
    } else if (target.GetCheck(update.controlId) != update.state) {
        target.SetCheck(update.controlId, update.state);
    }
}

void ControlUpdateQueue::DropPending(std::initializer_list<int> kept) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_pending, [&](const Update& update) {
        return std::find(kept.begin(), kept.end(), update.controlId) == kept.end();
    });
    // The wake flag stays as it is: a call that finds the list empty clears it.
    ++m_generation;
}

}  // namespace afx
