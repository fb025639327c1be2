#include "uhid_board.h"

namespace testbed {

namespace {

constexpr std::size_t kPayload = 64;
// The model takes each report at once; this only bounds a write to a model that has gone.
constexpr std::chrono::milliseconds kModelWriteTimeout{1000};

// Vendor page 0xFF00, usage 1; `count` bytes in and out.
std::vector<std::uint8_t> VendorDescriptor(std::uint8_t count) {
    return {0x06,  0x00, 0xFF, 0x09, 0x01, 0xA1,  0x01, 0x19, 0x01, 0x29,
            count, 0x15, 0x00, 0x26, 0xFF, 0x00,  0x75, 0x08, 0x95, count,
            0x81,  0x00, 0x19, 0x01, 0x29, count, 0x91, 0x00, 0xC0};
}

sim::BoardOptions VirtualBoard(sim::BoardOptions options) {
    options.kind = sim::BoardKind::Virtual;
    options.adcWave = true;
    return options;
}

// VendorDescriptor(64) with its reports numbered 1.
std::vector<std::uint8_t> NumberedVendorDescriptor() {
    std::vector<std::uint8_t> descriptor = VendorDescriptor(kPayload);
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
    return UhidIdentity{"Porvik slow board",     std::move(uniq),
                        "porvik-uhid-slow-port", 0x04D8,
                        kSlowBoardProduct,       VendorDescriptor(kPayload)};
}

UhidBoard::UhidBoard(sim::BoardOptions options, std::string uniq, std::string phys)
    : model_(sim::AttachBoard(bus_, VirtualBoard(options))),
      modelPath_(options.description.path),
      device_(UhidIdentity{"Porvik uhid board", std::move(uniq), std::move(phys), 0x04D8, 0x003F,
                           VendorDescriptor(kPayload)},
              [this](std::span<const std::uint8_t> report) { OnOutput(report); }) {
    relay_ = std::thread([this] { RelayInputs(); });
}

UhidBoard::~UhidBoard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Ends the relay's wait for the model's next reply.
        bus_.CloseHandle(modelRead_);
    }
    changed_.notify_all();
    relay_.join();
    Unplug();
}

void UhidBoard::Plug() {
    std::lock_guard lock(mutex_);
    plugged_ = true;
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

std::string UhidBoard::WaitForNode(std::chrono::milliseconds timeout) const {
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
    device::OsHandle write;
    {
        std::lock_guard lock(mutex_);
        outputs_.emplace_back(report.begin(), report.end());
        write = modelWrite_;
    }
    // Outside the lock: the model may answer, or leave its bus, on this thread.
    bus_.WriteReport(write, report.data(), report.size(), kModelWriteTimeout);
}

void UhidBoard::RelayInputs() {
    std::vector<std::uint8_t> report(kPayload + 1);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const device::OsHandle read = bus_.OpenForOverlappedRead(modelPath_);
        const device::OsHandle write = bus_.OpenForWrite(modelPath_);
        if (read == device::kInvalidHandle || write == device::kInvalidHandle) {
            // In its bootloader: look again shortly.
            bus_.CloseHandle(read);
            bus_.CloseHandle(write);
            changed_.wait_for(lock, std::chrono::milliseconds(5));
            continue;
        }
        modelRead_ = read;
        modelWrite_ = write;
        onBus_ = true;
        if (plugged_ && !created_) {
            created_ = device_.Create();
        }
        lock.unlock();
        while (bus_.ReadReport(read, report.data(), report.size()) ==
               device::ReadOutcome::Completed) {
            // The board's reports are unnumbered: the uhid report starts after the ID byte.
            if (device_.Input(std::span(report).subspan(1))) {
                inputsSent_.fetch_add(1);
            }
        }
        lock.lock();
        onBus_ = false;
        if (created_) {
            device_.Destroy();
            created_ = false;
        }
        bus_.CloseHandle(read);
        bus_.CloseHandle(write);
        modelRead_ = modelWrite_ = device::kInvalidHandle;
    }
}

}  // namespace testbed
