#pragma once

#include <windows.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board_commands.h"
#include "bus_control.h"
#include "platform/sim/board_model.h"
#include "platform/sim/sim_bus.h"

namespace testbed {

// The devices on the virtual board bus: decoys (other HID devices that answer nothing) and
// boards, each board played by the firmware model. A model lives on a simulated bus of its own
// here, and its reports are relayed between that bus and its child on the real one: when the
// model leaves its bus ("Boot") the child is unplugged, and plugged again when it returns.
// Every change returns once the child's HID interface has appeared or gone.
class BoardRack : public BoardControls {
  public:
    using Payload = std::array<std::uint8_t, VIRTUAL_BOARD_PAYLOAD_BYTES>;

    explicit BoardRack(BusControl& bus);
    ~BoardRack();  // unplugs everything
    BoardRack(const BoardRack&) = delete;
    BoardRack& operator=(const BoardRack&) = delete;

    bool PlugDecoy(std::uint16_t vendorId, std::uint16_t productId);
    // A new board, powered on; boards are numbered from 1 in the order they were added.
    bool AddBoard();

    // BoardControls. A board's serial number is "VB-000N" (its number, four digits) until
    // changed; its location is Port_#000N.Hub_#0001.
    bool PlugBoard(int number) override;
    bool UnplugBoard(int number) override;
    bool SetStreamPeriod(int number, std::chrono::milliseconds period) override;
    bool SetReplyHabits(int number, const sim::HostileOptions& habits) override;
    bool SetSerialNumber(int number, const std::string& serialNumber) override;
    bool SetAdcInput(int number, int channel, std::optional<std::uint16_t> value) override;
    std::optional<std::vector<std::vector<std::uint8_t>>> OutputPayloads(int number) const override;

    // What a plugged board does with its writes (VIRTUAL_BOARD_WRITES_*): takes them, holds each
    // one pending until the board takes reports again or is unplugged, or fails each one.
    // Plugging powers a board on taking reports.
    bool SetWriteMode(int number, ULONG mode);
    // The reports that board N's descriptor declares from its next plug on; kept across plugs.
    // Its firmware still plays a board's 64-byte reports.
    bool SetShape(int number, const VirtualBoardShape& shape);
    // How many input reports board N's firmware has sent onto the real bus since it was added.
    std::optional<long long> InputReportsSent(int number) const;

  private:
    struct Board;

    Board* Find(int number) const;
    bool PowerOn(Board& board);
    void ApplyAdcInputs(Board& board);
    bool Connect(Board& board);
    void Disconnect(Board& board);
    void Relay(Board& board, ULONG instance, device::HidLink* link);
    void DeliverOutputs();
    void FollowBootloader();

    BusControl& m_bus;
    sim::SimBus m_wire;
    HANDLE m_stopping;

    // Guards the boards and the decoys.
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Board>> m_boards;
    std::vector<ULONG> m_decoys;

    std::thread m_outputs;
    std::thread m_bootWatch;
};

}  // namespace testbed
