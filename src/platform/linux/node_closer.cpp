#include "platform/linux/node_closer.h"

namespace linux_hid {

void NodeCloser::Close(FileDescriptor fd) {
    std::lock_guard lock(mutex_);
    if (writesUnderWay_ > 0) {
        waiting_.push_back(std::move(fd));
    }
}  // otherwise `fd` closes here, once the lock is released

void NodeCloser::WriteBegins() {
    std::lock_guard lock(mutex_);
    ++writesUnderWay_;
}

void NodeCloser::WriteEnds(bool wasHeld) {
    std::vector<FileDescriptor> due;
    bool lastHeld = false;
    {
        std::lock_guard lock(mutex_);
        if (--writesUnderWay_ == 0) {
            due.swap(waiting_);
        }
        lastHeld = wasHeld && --writesHeld_ == 0;
    }
    // Closed before the notices, so that what they prompt finds the lock free.
    due.clear();
    if (lastHeld) {
        // Held across the calls, so that no notice runs once it has been removed.
        std::lock_guard lock(noticesMutex_);
        for (const auto& [id, notice] : notices_) {
            notice();
        }
    }
}

void NodeCloser::WriteHeld() {
    std::lock_guard lock(mutex_);
    ++writesHeld_;
}

bool NodeCloser::WritesHeld() const {
    std::lock_guard lock(mutex_);
    return writesHeld_ > 0;
}

int NodeCloser::AddHeldWritesEndedNotice(std::function<void()> notice) {
    std::lock_guard lock(noticesMutex_);
    notices_.emplace(nextNoticeId_, std::move(notice));
    return nextNoticeId_++;
}

void NodeCloser::RemoveHeldWritesEndedNotice(int id) {
    std::lock_guard lock(noticesMutex_);
    notices_.erase(id);
}

}  // namespace linux_hid
