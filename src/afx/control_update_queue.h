#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace afx {

class DialogWindow;

// Control changes handed from worker threads to the UI thread. A newer change to the same
// property of the same control replaces one not yet applied, so a flood of changes keeps the
// queue as small as the set of controls it touches; the changes are applied at most once per
// display period, and only where the control shows something else.
class ControlUpdateQueue {
  public:
    static constexpr std::chrono::milliseconds kDisplayPeriod{15};

    using Clock = std::chrono::steady_clock;

    enum class Property { Text, Check };

    struct Update {
        int controlId;
        Property property;
        std::u16string text;
        int state;
    };

    // `now` tells the time that the display period is measured by.
    explicit ControlUpdateQueue(std::function<Clock::time_point()> now = Clock::now);

    // Opens the queue to `window` (or closes it with nullptr, dropping what is pending).
    void SetTarget(DialogWindow* window);
    // Any thread. Returns false when the queue is closed and the change was dropped.
    bool Post(Update update);
    // As Post, for a text that the queue copies.
    bool PostText(int controlId, std::u16string_view text);
    // As Post for each (checkbox, state), in order, all handed over at once.
    bool PostChecks(std::span<const std::pair<int, int>> checks);
    // UI thread: applies and removes every pending change, oldest first, unless the last
    // changes were applied less than a display period ago; they are then applied once it has
    // passed, or at once when the window cannot arrange a call for then.
    void ApplyPending();
    // UI thread: forgets the changes not yet applied, but those to the `kept` controls.
    void DropPending(std::initializer_list<int> kept);
    // Any thread: grows each time pending changes are taken to be applied or are dropped. While it
    // stays as a poster read it before a post, that post is still pending, and posting the same
    // again would change nothing.
    std::uint64_t Generation() const { return m_generation.load(); }

  private:
    static void Apply(DialogWindow& target, const Update& update);
    // With the lock held and the queue open: the pending change to that property of that
    // control, added empty when there is none. A stream of replies changes the same controls in
    // the same order each time, so it is most often the one after the last found.
    Update& PendingFor(int controlId, Property property) {
        if (m_searchFrom < m_pending.size()) {
            Update& next = m_pending[m_searchFrom];
            if (next.controlId == controlId && next.property == property) {
                ++m_searchFrom;
                return next;
            }
        }
        return SearchPending(controlId, property);
    }
    Update& SearchPending(int controlId, Property property);
    void RequestWake();

    std::mutex m_mutex;
    DialogWindow* m_target = nullptr;
    std::vector<Update> m_pending;
    std::vector<Update> m_applying;  // UI thread: the changes ApplyPending is applying
    std::atomic<std::uint64_t> m_generation{0};
    // Where the search for a pending change begins: after the last one found.
    std::size_t m_searchFrom = 0;
    // A call of ApplyPending is on its way, asked for by a post or scheduled by ApplyPending.
    bool m_wakeRequested = false;
    const std::function<Clock::time_point()> m_now;
    std::optional<Clock::time_point> m_lastApplied;
};

}  // namespace afx
