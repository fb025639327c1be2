#include "firmware_relay.h"

#include <vector>

namespace testbed {

namespace {

constexpr std::size_t kPayload = 64;
// The model takes each report at once; this only bounds a write to a model that has gone.
constexpr std::chrono::milliseconds kModelWriteTimeout{1000};

sim::BoardOptions VirtualBoard(sim::BoardOptions options) {
    options.kind = sim::BoardKind::Virtual;
    options.adcWave = true;
    return options;
}

}  // namespace

std::vector<std::uint8_t> VendorDescriptor(std::uint8_t count) {
    return {0x06,  0x00, 0xFF, 0x09, 0x01, 0xA1,  0x01, 0x19, 0x01, 0x29,
            count, 0x15, 0x00, 0x26, 0xFF, 0x00,  0x75, 0x08, 0x95, count,
            0x81,  0x00, 0x19, 0x01, 0x29, count, 0x91, 0x00, 0xC0};
}

FirmwareRelay::FirmwareRelay(sim::BoardOptions options, Presence presence, Input input)
    : presence_(std::move(presence)),
      input_(std::move(input)),
      model_(sim::AttachBoard(bus_, VirtualBoard(options))),
      modelPath_(options.description.path) {
    thread_ = std::thread([this] { Relay(); });
}

FirmwareRelay::~FirmwareRelay() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Ends the relay's wait for the model's next reply.
        if (modelLink_) {
            modelLink_->Close();
        }
    }
    changed_.notify_all();
    thread_.join();
}

void FirmwareRelay::Output(std::span<const std::uint8_t> report) {
    std::shared_ptr<device::HidLink> link;
    {
        std::lock_guard lock(mutex_);
        link = modelLink_;
    }
    // Outside the lock: the model may answer, or leave its bus, on this thread.
    if (link) {
        link->WriteReport(report.data(), report.size(), kModelWriteTimeout);
    }
}

void FirmwareRelay::Relay() {
    std::vector<std::uint8_t> report(kPayload + 1);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::shared_ptr<device::HidLink> link = bus_.Open(modelPath_);
        if (!link) {
            // In its bootloader: look again shortly.
            changed_.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        modelLink_ = link;
        lock.unlock();
        presence_(true);
        while (link->ReadReport(report.data(), report.size()) == device::ReadOutcome::Completed) {
            // The board's reports are unnumbered: the payload starts after the ID byte.
            (input_(std::span(report).subspan(1)) ? inputsSent_ : inputsDropped_).fetch_add(1);
        }
        presence_(false);
        lock.lock();
        link->Close();
        modelLink_.reset();
    }
}

}  // namespace testbed
