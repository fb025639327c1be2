/*
 * Keeps a USB gadget bound exactly when two conditions meet: the test has plugged the board in and
 * the firmware model is on the bus. Plug, Unplug and the relay's OnPresence each change one
 * condition and then bind or unbind under mutex_. While bound, ReadOutputs carries the host's
 * reports from the gadget's device file to the relay, and the relay sends its replies back through
 * SendInput. Both do their file I/O outside the lock, on a shared pointer that keeps the
 * descriptor open across an unbind.
 */
#include "usb_board.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace testbed {

namespace {

// Has to agree with the report_length that UsbGadget gives the function.
constexpr std::size_t kPayload = 64;
// How long the device side's reader waits at a time before it looks whether it should stop.
constexpr int kReaderPollMilliseconds = 50;
constexpr std::chrono::seconds kNodeGoneBound{5};

}  // namespace

// The reader starts before relay_ is built. It cannot reach relay_ too early, because deviceFile_
// stays null until someone calls Plug on the finished board.
UsbBoard::UsbBoard(sim::BoardOptions options, std::string name, std::string udc,
                   std::string serialNumber)
    : gadget_(std::move(name), std::move(udc), std::move(serialNumber), VendorDescriptor()),
      reader_([this] { ReadOutputs(); }),
      relay_(
          options, [this](bool onBus) { OnPresence(onBus); },
          [this](std::span<const std::uint8_t> payload) { return SendInput(payload); }) {}

UsbBoard::~UsbBoard() {
    // Unplugging first clears plugged_, so a model that comes back on the bus during the wait
    // below cannot bind the gadget again.
    Unplug();
    WaitForNodeGone(kNodeGoneBound);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

bool UsbBoard::Plug() {
    std::lock_guard lock(mutex_);
    plugged_ = true;
    // With the model off the bus this succeeds without binding; OnPresence binds later. It also
    // succeeds when the gadget is bound already.
    return !onBus_ || bound_ || BindLocked();
}

void UsbBoard::Unplug() {
    std::lock_guard lock(mutex_);
    plugged_ = false;
    UnbindLocked();
}

void UsbBoard::SetSerialNumber(std::string serialNumber) {
    std::lock_guard lock(mutex_);
    gadget_.SetSerialNumber(std::move(serialNumber));
}

// Does not interrupt a round in progress: a reader already past its wait may still take one more
// report after this returns.
void UsbBoard::StopReadingOutput(bool stop) {
    {
        std::lock_guard lock(mutex_);
        readingOutput_ = !stop;
    }
    changed_.notify_all();
}

std::string UsbBoard::Reenumerate(std::chrono::milliseconds timeout) {
    Unplug();
    // Without waiting for the old node to go, WaitForNode could return it as the new one. Each
    // wait gets the full timeout, so the call can take about twice that.
    if (!WaitForNodeGone(timeout) || !Plug()) {
        return {};
    }
    return WaitForNode(timeout);
}

std::vector<std::vector<std::uint8_t>> UsbBoard::Outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void UsbBoard::ClearOutputs() {
    std::lock_guard lock(mutex_);
    outputs_.clear();
}

// The caller holds mutex_. bound_ is set even if opening the file then fails, so that UnbindLocked
// still releases the controller.
bool UsbBoard::BindLocked() {
    if (!gadget_.Bind()) {
        return false;
    }
    bound_ = true;
    // The function's device file exists while the gadget is bound.
    auto file = std::make_shared<linux_hid::FileDescriptor>(
        ::open(gadget_.DeviceFile().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (file->Valid()) {
        deviceFile_ = std::move(file);
    }
    changed_.notify_all();
    return deviceFile_ != nullptr;
}

void UsbBoard::UnbindLocked() {
    if (!bound_) {
        return;
    }
    // A thread still using the file closes it when it is done.
    deviceFile_.reset();
    gadget_.Unbind();
    bound_ = false;
}

void UsbBoard::OnPresence(bool onBus) {
    std::lock_guard lock(mutex_);
    onBus_ = onBus;
    // plugged_ survives a trip off the bus, which is how the board reappears without another Plug.
    if (onBus && plugged_ && !bound_) {
        BindLocked();
    } else if (!onBus) {
        UnbindLocked();
    }
}

UsbBoard::DeviceFile UsbBoard::CurrentDeviceFile() const {
    std::lock_guard lock(mutex_);
    return deviceFile_;
}

bool UsbBoard::SendInput(std::span<const std::uint8_t> payload) {
    const DeviceFile file = CurrentDeviceFile();
    if (!file) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kInputBound;
    while (true) {
        // Non-blocking: EAGAIN while the host has not yet taken the report before.
        if (::write(file->Get(), payload.data(), payload.size()) ==
            static_cast<ssize_t>(payload.size())) {
            return true;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
        // Retries share one deadline: if 100 ms of the 250 have passed, the poll below waits at
        // most 150. Its result is not needed, as the next write shows whether there is room.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{file->Get(), POLLOUT, 0};
        ::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

void UsbBoard::ReadOutputs() {
    std::vector<std::uint8_t> report(kPayload + 1);
    while (true) {
        DeviceFile file;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return stopping_ || (readingOutput_ && deviceFile_ != nullptr); });
            if (stopping_) {
                return;
            }
            file = deviceFile_;
        }
        pollfd wait{file->Get(), POLLIN, 0};
        // A timeout leads back to the wait above, so stopping_ and readingOutput_ are noticed
        // within about 50 ms even if the host sends nothing.
        if (::poll(&wait, 1, kReaderPollMilliseconds) <= 0) {
            continue;
        }
        // Report ID 0 first, as hidraw was given it; the function hands over the payload alone.
        const ssize_t got = ::read(file->Get(), report.data() + 1, kPayload);
        if (got <= 0) {
            // Unbound under the read: wait for the next file instead of spinning on this one.
            if (got < 0 && errno != EAGAIN && errno != EINTR) {
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, std::chrono::milliseconds(kReaderPollMilliseconds),
                                  [&] { return stopping_ || deviceFile_ != file; });
            }
            continue;
        }
        // The first byte is never written and stays 0. A read of 64 bytes thus gives a span of 65.
        const std::span<const std::uint8_t> received(report.data(),
                                                     static_cast<std::size_t>(got) + 1);
        {
            // Recorded before the relay gets it, so Outputs already holds the report when the
            // model reacts. The lock is released first because the relay's callbacks take mutex_
            // themselves.
            std::lock_guard lock(mutex_);
            outputs_.emplace_back(received.begin(), received.end());
        }
        relay_.Output(received);
    }
}

}  // namespace testbed
