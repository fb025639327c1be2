#include "afx/control_update_queue.h"

#include <algorithm>

#include "afx/ui_port.h"

namespace afx {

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
        m_wakeRequested = true;
        m_target->RequestDeferredWork();
    }
    return true;
}

void ControlUpdateQueue::ApplyPending() {
    std::vector<Update> updates;
    DialogWindow* target;
    {
        std::lock_guard lock(m_mutex);
        updates.swap(m_pending);
        m_wakeRequested = false;
        target = m_target;
    }
    if (target == nullptr) {
        return;
    }
    for (const Update& update : updates) {
        if (update.property == Property::Text) {
            target->SetItemText(update.controlId, update.text);
        } else {
            target->SetCheck(update.controlId, update.state);
        }
    }
}

}  // namespace afx
