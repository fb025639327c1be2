#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "device/hid_port.h"
#include "platform/linux/file_descriptor.h"
#include "platform/linux/node_closer.h"

namespace linux_hid {

// Writes the reports of one open node on a thread of its own. hidraw's poll() always says a node
// is writable, and write() then blocks in the driver for as long as the device takes (usbhid: up
// to its 5 s USB timeout), so the caller waits only for its own bound. A write that the caller
// gave up on keeps its report and its node here until the kernel is done with them.
class ReportWriter {
  public:
    // Null when its thread cannot start; the node is then closed.
    static std::unique_ptr<ReportWriter> Start(FileDescriptor node,
                                               std::shared_ptr<NodeCloser> closer);
    // Returns at once: a write still in the kernel ends on its own, and the node is closed then.
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    // Written once the node took the whole report; Failed when it refused it or took part of it;
    // TimedOut when this write, or one given up on before it, was not done within `timeout`.
    device::WriteOutcome Write(std::span<const std::uint8_t> report,
                               std::chrono::milliseconds timeout);

  private:
    struct Shared;

    explicit ReportWriter(std::shared_ptr<Shared> shared);
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace linux_hid
