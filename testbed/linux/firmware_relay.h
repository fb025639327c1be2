#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "device/hid_port.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"

namespace testbed {

// The board's firmware model on a simulated bus of its own, for a testbed board that plays it
// to the kernel: output reports go to the model, and a thread of its own hands the model's
// replies on. The model leaves its bus for the bootloader and comes back; the board follows it.
// It plays a virtual board: its version reply says so, and its ADC inputs follow their slow
// waves until the model holds them at a value.
class FirmwareRelay {
  public:
    // Called on the relay's thread: `presence(true)` once the model is on its bus (at first, and
    // back from its bootloader), `presence(false)` once it has left; `input(payload)` for each
    // reply, 64 bytes without a report ID, true when the kernel took it.
    using Presence = std::function<void(bool onBus)>;
    using Input = std::function<bool(std::span<const std::uint8_t> payload)>;

    FirmwareRelay(sim::BoardOptions options, Presence presence, Input input);
    // Stops the relay; `presence(false)` follows while the model was on its bus.
    ~FirmwareRelay();
    FirmwareRelay(const FirmwareRelay&) = delete;
    FirmwareRelay& operator=(const FirmwareRelay&) = delete;

    sim::BoardModel& Model() { return *model_; }
    // One output report, report ID first as hidraw hands it over.
    void Output(std::span<const std::uint8_t> report);
    // How many replies the kernel has taken since the relay began, and how many it has not.
    std::uint64_t InputsSent() const { return inputsSent_.load(); }
    std::uint64_t InputsDropped() const { return inputsDropped_.load(); }

  private:
    void Relay();

    const Presence presence_;
    const Input input_;
    sim::SimBus bus_;
    std::shared_ptr<sim::BoardModel> model_;
    const std::u16string modelPath_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::shared_ptr<device::HidLink> modelLink_;
    std::atomic<std::uint64_t> inputsSent_{0};
    std::atomic<std::uint64_t> inputsDropped_{0};
    std::thread thread_;
};

// The board's report descriptor, and a decoy's with 8 bytes: vendor page 0xFF00, usage 1,
// `count` bytes in and out, unnumbered.
std::vector<std::uint8_t> VendorDescriptor(std::uint8_t count = 64);

}  // namespace testbed
