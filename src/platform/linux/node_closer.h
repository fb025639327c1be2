#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "platform/linux/file_descriptor.h"

namespace linux_hid {

// Keeps the port's opens and closes off hidraw's lock while a write of ours holds it. The kernel
// holds one lock across every hidraw write for as long as the device takes to accept it
// (usbhid: up to its 5 s USB timeout), and open() and close() of any hidraw node need that lock
// for themselves. So while a write of ours is under way, a descriptor given up is closed by the
// thread of the last such write, once that write has ended; and while a write that its caller
// gave up on is still in the kernel (held), opens are refused at once rather than wait for it,
// and the notices registered here tell when the last held write has ended.
class NodeCloser {
  public:
    void Close(FileDescriptor fd);
    void WriteBegins();
    // `wasHeld`: its caller had given up on it.
    void WriteEnds(bool wasHeld);
    // The caller of a write still in the kernel gave up on it.
    void WriteHeld();
    bool WritesHeld() const;

    // `notice` is called, on the thread of the write, each time the last held write has ended;
    // it must not add or remove notices.
    int AddHeldWritesEndedNotice(std::function<void()> notice);
    void RemoveHeldWritesEndedNotice(int id);

  private:
    mutable std::mutex mutex_;
    int writesUnderWay_ = 0;
    int writesHeld_ = 0;
    std::vector<FileDescriptor> waiting_;
    std::mutex noticesMutex_;
    int nextNoticeId_ = 1;
    std::map<int, std::function<void()>> notices_;
};

}  // namespace linux_hid
