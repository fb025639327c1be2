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

void NodeCloser::WriteEnds() {
    std::vector<FileDescriptor> due;
    std::lock_guard lock(mutex_);
    if (--writesUnderWay_ == 0) {
        due.swap(waiting_);
    }
}  // `due` closes after the lock is released

}  // namespace linux_hid
