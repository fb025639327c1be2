#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "firmware_relay.h"
#include "platform/sim/board_model.h"
#include "uhid_device.h"

namespace testbed {

// The board played through /dev/uhid by the firmware model (see FirmwareRelay): a uhid device
// with the board's ids (USB, 0x04D8/0x003F) and a descriptor of 64-byte unnumbered input and
// output reports. Output reports reach the model as hidraw wrote them; its replies become input
// reports. When the model leaves its bus for the bootloader the uhid device is destroyed, and
// created again when the model comes back.
class UhidBoard {
  public:
    // `uniq` is the board's serial number, `phys` where it is plugged in.
    explicit UhidBoard(sim::BoardOptions options = {}, std::string uniq = "porvik-uhid-board",
                       std::string phys = "porvik-uhid-port");
    ~UhidBoard();
    UhidBoard(const UhidBoard&) = delete;
    UhidBoard& operator=(const UhidBoard&) = delete;

    bool Usable() const { return device_.Usable(); }
    // Plugs the board in; while it is in its bootloader it appears when it comes back.
    void Plug();
    void Unplug();
    // Its hidraw node once the kernel has made it, or "".
    std::string WaitForNode(std::chrono::milliseconds timeout) const;
    // The serial number from the next plug on.
    void SetSerialNumber(std::string uniq) { device_.SetUniq(std::move(uniq)); }
    bool WaitForNodeGone(std::chrono::milliseconds timeout) const;

    sim::BoardModel& Model() { return relay_.Model(); }
    // Every output report that reached the uhid device, in order, as the kernel handed it over.
    std::vector<std::vector<std::uint8_t>> Outputs() const;
    void ClearOutputs();
    // How many input reports the kernel has taken from the board since it was made.
    std::uint64_t InputsSent() const { return relay_.InputsSent(); }

  private:
    void OnOutput(std::span<const std::uint8_t> report);
    void OnPresence(bool onBus);

    UhidDevice device_;
    mutable std::mutex mutex_;
    bool plugged_ = false;  // the test's wish
    bool onBus_ = false;    // the model is out of its bootloader
    bool created_ = false;  // the uhid device exists
    std::vector<std::vector<std::uint8_t>> outputs_;
    // Last: its thread stops before the rest goes.
    FirmwareRelay relay_;
};

// A device that is not the board, to stand before it in the search: a vendor-page device with
// the given ids and 8-byte reports.
UhidIdentity DecoyIdentity(std::uint16_t vendor, std::uint16_t product, std::string uniq,
                           std::string phys = "porvik-uhid-decoy-port");
// A device with the board's ids whose 64-byte input and output reports are numbered (report ID 1).
UhidIdentity NumberedBoardIdentity(std::string uniq);
// A device with the board's descriptor and kSlowBoardProduct, whose writes the kernel holds until
// it answers them.
UhidIdentity SlowBoardIdentity(std::string uniq);

}  // namespace testbed
