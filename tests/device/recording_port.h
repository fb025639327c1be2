#pragma once

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../support/pass_through_link.h"
#include "../support/text_receiver.h"
#include "device/hid_port.h"
#include "platform/sim/sim_bus.h"

// Passes every call on to a simulated bus and keeps a log of the calls that show the link's
// order of events, and counts the threads that read and have ended; it can also fail the
// capabilities or the writes, and run a hook as a link is closed.
class RecordingPort : public device::HidPort {
  public:
    explicit RecordingPort(sim::SimBus& bus) : bus_(bus) {}

    bool failCaps = false;
    bool failWrites = false;
    std::function<void()> onClose;

    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    int Count(const std::string& event) const {
        const auto log = Log();
        return static_cast<int>(std::count(log.begin(), log.end(), event));
    }
    // Blocks until `event` has been logged `times` times in all.
    void WaitFor(const std::string& event, int times = 1) const {
        std::unique_lock lock(mutex_);
        logged_.wait(lock, [&] { return std::count(log_.begin(), log_.end(), event) >= times; });
    }

    // Blocks until a thread that read has ended, after everything its thread function did.
    void WaitForReaderEnd() const {
        std::unique_lock lock(mutex_);
        logged_.wait(lock, [&] { return readersEnded_ > 0; });
    }

    bool HidLibraryLoaded() const override { return bus_.HidLibraryLoaded(); }
    bool EnumerateInterfaces(
        const std::function<bool(device::HidInterfaceEntry&)>& visitor) override {
        return bus_.EnumerateInterfaces(visitor);
    }
    std::unique_ptr<device::HidLink> Open(const std::u16string& path,
                                          device::OpenError* why = nullptr) override {
        Record("open");
        auto link = bus_.Open(path, why);
        return link ? std::make_unique<Link>(*this, std::move(link)) : nullptr;
    }
    std::unique_ptr<device::InterfaceWatch> WatchInterfaces(std::function<void()> notice) override {
        return bus_.WatchInterfaces(std::move(notice));
    }
    const device::BoardTextCodec& TextCodec() const override { return bus_.TextCodec(); }

  private:
    class Link : public PassThroughLink {
      public:
        Link(RecordingPort& port, std::unique_ptr<device::HidLink> link)
            : PassThroughLink(std::move(link)), port_(port) {}
        std::optional<device::HidCaps> ReadCaps() override {
            return port_.failCaps ? std::nullopt : PassThroughLink::ReadCaps();
        }
        device::WriteOutcome WriteReport(const std::uint8_t* report, std::size_t length,
                                         std::chrono::milliseconds timeout) override {
            return port_.failWrites ? device::WriteOutcome::Failed
                                    : PassThroughLink::WriteReport(report, length, timeout);
        }
        device::ReadOutcome ReadReport(std::uint8_t* buffer, std::size_t length) override {
            // Destroyed as the reading thread ends, once its thread function has returned.
            struct ThreadEnd {
                RecordingPort* port = nullptr;
                ~ThreadEnd() {
                    if (port != nullptr) {
                        port->CountReaderEnd();
                    }
                }
            };
            thread_local ThreadEnd threadEnd;
            threadEnd.port = &port_;
            port_.Record("read-waits");
            const auto outcome = PassThroughLink::ReadReport(buffer, length);
            port_.Record(outcome == device::ReadOutcome::Failed ? "read-failed" : "read-completed");
            return outcome;
        }
        void Close() override {
            port_.Record("close");
            if (port_.onClose) {
                port_.onClose();
            }
            PassThroughLink::Close();
        }

      private:
        RecordingPort& port_;
    };

    void CountReaderEnd() {
        {
            std::lock_guard lock(mutex_);
            ++readersEnded_;
        }
        logged_.notify_all();
    }
    void Record(std::string event) {
        {
            std::lock_guard lock(mutex_);
            log_.push_back(std::move(event));
        }
        logged_.notify_all();
    }

    sim::SimBus& bus_;
    mutable std::mutex mutex_;
    mutable std::condition_variable logged_;
    std::vector<std::string> log_;
    int readersEnded_ = 0;
};

using test_support::Receiver;
