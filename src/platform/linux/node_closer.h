#pragma once

#include <mutex>
#include <vector>

#include "platform/linux/file_descriptor.h"

namespace linux_hid {

// Closes hidraw descriptors without waiting for a device. The kernel holds one lock across every
// hidraw write for as long as the device takes to accept it (usbhid: up to its 5 s USB timeout),
// and close() needs that lock for itself. So while a write of ours is under way, a descriptor
// given up is closed by the thread of the last such write, once that write has ended.
class NodeCloser {
  public:
    void Close(FileDescriptor fd);
    void WriteBegins();
    void WriteEnds();

  private:
    std::mutex mutex_;
    int writesUnderWay_ = 0;
    std::vector<FileDescriptor> waiting_;
};

}  // namespace linux_hid
