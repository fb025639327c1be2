#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace afx {

class DialogWindow;

// Control changes handed from worker threads to the UI thread. A newer change to the same
// property of the same control replaces one not yet applied, so a flood of changes keeps the
// queue as small as the set of controls it touches.
class ControlUpdateQueue {
  public:
    enum class Property { Text, Check };

    struct Update {
        int controlId;
        Property property;
        std::u16string text;
        int state;
    };

    // Opens the queue to `window` (or closes it with nullptr, dropping what is pending).
    void SetTarget(DialogWindow* window);
    // Any thread. Returns false when the queue is closed and the change was dropped.
    bool Post(Update update);
    // UI thread: applies and removes every pending change, oldest first.
    void ApplyPending();

  private:
    std::mutex m_mutex;
    DialogWindow* m_target = nullptr;
    std::vector<Update> m_pending;
    bool m_wakeRequested = false;
};

}  // namespace afx
