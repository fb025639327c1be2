/*
 * Queues the board's texts and two flags under one mutex; each change wakes the waiting thread,
 * which takes one event per call.
 */
#include "cli/inbox.h"

namespace cli {

void Inbox::Post(std::u16string text) {
    // Taken before the lock, so that waiting for the mutex does not make the text look later.
    const auto now = std::chrono::system_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (texts_.size() == kMaxWaitingTexts) {
            texts_.pop_front();
        }
        texts_.push_back({std::move(text), now});
    }
    changed_.notify_all();
}

void Inbox::Notify() {
    {
        std::lock_guard lock(mutex_);
        noticed_ = true;
    }
    changed_.notify_all();
}

void Inbox::Interrupt() {
    {
        std::lock_guard lock(mutex_);
        interrupted_ = true;
    }
    changed_.notify_all();
}

bool Inbox::Interrupted() const {
    std::lock_guard lock(mutex_);
    return interrupted_;
}

Inbox::Event Inbox::WaitUntil(std::chrono::steady_clock::time_point deadline, Arrival& arrival) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping, so an event that came earlier is not lost.
    if (!changed_.wait_until(lock, deadline,
                             [&] { return interrupted_ || !texts_.empty() || noticed_; })) {
        return Event::TimedOut;
    }
    // The flag is never cleared: every later wait returns Interrupted too.
    if (interrupted_) {
        return Event::Interrupted;
    }
    if (texts_.empty()) {
        noticed_ = false;
        return Event::Notice;
    }
    arrival = std::move(texts_.front());
    texts_.pop_front();
    return Event::Text;
}

}  // namespace cli
