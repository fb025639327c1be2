/*
 * Joins a uhid device, which the kernel sees, to a FirmwareRelay, which plays the firmware behind
 * it. Output reports go from the device through OnOutput to the relay, and the model's replies
 * come back through the relay's input callback. The device should exist only while the board is
 * both plugged in and on its bus: Plug and Unplug change the first condition, OnPresence the
 * second, and each updates `created_` under the same mutex.
 */
#include "uhid_board.h"

namespace testbed {

namespace {

// VendorDescriptor(64) with its reports numbered 1.
std::vector<std::uint8_t> NumberedVendorDescriptor() {
    std::vector<std::uint8_t> descriptor = VendorDescriptor();
    const std::uint8_t reportId[] = {0x85, 0x01};
    // Right after the collection opens, before the first main item.
    descriptor.insert(descriptor.begin() + 7, std::begin(reportId), std::end(reportId));
    return descriptor;
}

}  // namespace

UhidIdentity DecoyIdentity(std::uint16_t vendor, std::uint16_t product, std::string uniq,
                           std::string phys) {
    return UhidIdentity{"Porvik decoy", std::move(uniq), std::move(phys),
                        vendor,         product,         VendorDescriptor(8)};
}

UhidIdentity NumberedBoardIdentity(std::string uniq) {
    return UhidIdentity{
        "Porvik numbered board",   std::move(uniq), "porvik-uhid-numbered-port", 0x04D8, 0x003F,
        NumberedVendorDescriptor()};
}

UhidIdentity SlowBoardIdentity(std::string uniq) {
    return UhidIdentity{"Porvik slow board", std::move(uniq),   "porvik-uhid-slow-port", 0x04D8,
                        kSlowBoardProduct,   VendorDescriptor()};
}

// The relay starts its thread while it is being constructed and may call OnPresence at once, so
// the device, the mutex and the flags must be ready before it. As `plugged_` starts false, nothing
// appears until Plug.
UhidBoard::UhidBoard(sim::BoardOptions options, std::string uniq, std::string phys)
    : device_(UhidIdentity{"Porvik uhid board", std::move(uniq), std::move(phys), 0x04D8, 0x003F,
                           VendorDescriptor()},
              [this](std::span<const std::uint8_t> report) { OnOutput(report); }),
      relay_(
          options, [this](bool onBus) { OnPresence(onBus); },
          [this](std::span<const std::uint8_t> payload) { return device_.Input(payload); }) {}

UhidBoard::~UhidBoard() {
    // Clearing `plugged_` first keeps the relay's thread, still running here, from creating the
    // device again through OnPresence.
    Unplug();
}

void UhidBoard::Plug() {
    std::lock_guard lock(mutex_);
    plugged_ = true;
    // While the model is in its bootloader only the wish is recorded, and OnPresence creates the
    // device later. `created_` makes a second Plug harmless.
    if (onBus_ && !created_) {
        created_ = device_.Create();
    }
}

void UhidBoard::Unplug() {
    std::lock_guard lock(mutex_);
    plugged_ = false;
    if (created_) {
        device_.Destroy();
        created_ = false;
    }
}

// Runs on the relay's thread. It leaves `plugged_` alone, so a board that goes to its bootloader
// comes back without another Plug.
void UhidBoard::OnPresence(bool onBus) {
    std::lock_guard lock(mutex_);
    onBus_ = onBus;
    if (onBus && plugged_ && !created_) {
        created_ = device_.Create();
    } else if (!onBus && created_) {
        device_.Destroy();
        created_ = false;
    }
}

std::string UhidBoard::WaitForNode(std::chrono::milliseconds timeout) const {
    // Waits without the mutex, so OnPresence can still create the device in the meantime.
    return device_.WaitForNode(timeout);
}

bool UhidBoard::WaitForNodeGone(std::chrono::milliseconds timeout) const {
    return device_.WaitForNodeGone(timeout);
}

std::vector<std::vector<std::uint8_t>> UhidBoard::Outputs() const {
    std::lock_guard lock(mutex_);
    return outputs_;
}

void UhidBoard::ClearOutputs() {
    std::lock_guard lock(mutex_);
    outputs_.clear();
}

void UhidBoard::OnOutput(std::span<const std::uint8_t> report) {
    {
        // The lock covers only the record. Forwarding under it would block OnPresence, which needs
        // the same mutex, if the model left its bus while handling this report.
        std::lock_guard lock(mutex_);
        outputs_.emplace_back(report.begin(), report.end());
    }
    relay_.Output(report);
}

}  // namespace testbed
