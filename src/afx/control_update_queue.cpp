#include "afx/control_update_queue.h"

#include <algorithm>

#include "afx/ui_port.h"

namespace afx {

ControlUpdateQueue::ControlUpdateQueue(std::function<Clock::time_point()> now)
    : m_now(std::move(now)) {}

void ControlUpdateQueue::SetTarget(DialogWindow* window) {
    std::lock_guard lock(m_mutex);
    m_target = window;
    m_pending.clear();
    m_wakeRequested = false;
}

bool ControlUpdateQueue::Post(Update update) {
    std::lock_guard lock(m_mutex);
    if (m_target == nullptr) {
        return false;
    }
    auto same = std::find_if(m_pending.begin(), m_pending.end(), [&](const Update& pending) {
        return pending.controlId == update.controlId && pending.property == update.property;
    });
    if (same != m_pending.end()) {
        *same = std::move(update);
    } else {
        m_pending.push_back(std::move(update));
    }
    if (!m_wakeRequested) {
        // A request that failed leaves the next post to ask again.
        m_wakeRequested = m_target->RequestDeferredWork();
    }
    return true;
}

void ControlUpdateQueue::ApplyPending() {
    std::vector<Update> updates;
    DialogWindow* target;
    {
        std::lock_guard lock(m_mutex);
        target = m_target;
        if (target == nullptr || m_pending.empty()) {
            m_wakeRequested = false;
            return;
        }
        const Clock::time_point now = m_now();
        const auto sinceLast = m_lastApplied ? now - *m_lastApplied : kDisplayPeriod;
        if (sinceLast < kDisplayPeriod &&
            target->ScheduleDeferredWork(
                std::chrono::ceil<std::chrono::milliseconds>(kDisplayPeriod - sinceLast))) {
            return;  // the scheduled call applies these and whatever comes meanwhile
        }
        updates.swap(m_pending);
        m_wakeRequested = false;
        m_lastApplied = now;
    }
    for (const Update& update : updates) {
        Apply(*target, update);
    }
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
}

}  // namespace afx
