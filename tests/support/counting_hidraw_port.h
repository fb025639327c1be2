#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "pass_through_link.h"
#include "platform/linux/hidraw_port.h"

// The hidraw port, counting the reads that brought a report through any of its links.
class CountingHidrawPort : public linux_hid::HidrawPort {
  public:
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override {
        auto link = HidrawPort::Open(path, why);
        return link ? std::make_unique<CountingLink>(std::move(link), reads_) : nullptr;
    }
    std::uint64_t Reads() const { return reads_.load(); }

  private:
    std::atomic<std::uint64_t> reads_{0};
};
