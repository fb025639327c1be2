#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "device/hid_port.h"

// A link that hands every call to the link it wraps; tests and benchmarks override the calls
// they watch and call these to go on.
class PassThroughLink : public device::HidLink {
  public:
    explicit PassThroughLink(std::unique_ptr<device::HidLink> link) : link_(std::move(link)) {}

    std::optional<device::HidCaps> ReadCaps() override { return link_->ReadCaps(); }
    device::WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                     std::chrono::milliseconds timeout) override {
        return link_->WriteReport(report, length, timeout);
    }
    device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
        return link_->ReadReport(buffer, length);
    }
    void Close() override { link_->Close(); }

  private:
    std::unique_ptr<device::HidLink> link_;
};

// Counts the reads that brought a report into `reads`.
class CountingLink : public PassThroughLink {
  public:
    CountingLink(std::unique_ptr<device::HidLink> link, std::atomic<std::uint64_t>& reads)
        : PassThroughLink(std::move(link)), reads_(reads) {}

    device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
        const auto outcome = PassThroughLink::ReadReport(buffer, length);
        if (outcome == device::ReadOutcome::Completed) {
            reads_.fetch_add(1, std::memory_order_relaxed);
        }
        return outcome;
    }

  private:
    std::atomic<std::uint64_t>& reads_;
};
