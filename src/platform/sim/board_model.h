#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/sim/board_firmware.h"
#include "platform/sim/hostile_board.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_bus.h"

namespace sim {

// The board as it enumerates: the product's VID and PID, 64-byte payloads both ways.
DeviceDescription DefaultBoardDescription();

struct BoardOptions {
    DeviceDescription description = DefaultBoardDescription();
    // Time between two input replies while a continuous input runs; replies that fall due late
    // follow at once, unless the board fell more than ten periods behind.
    std::chrono::milliseconds streamPeriod{50};
    // How long the board stays off the bus after "Boot" before it comes back.
    std::chrono::milliseconds bootAwayTime{1000};
    // Every ADC input follows a slow wave of its own until SetAdcValue holds it at a value.
    bool adcWave = false;
    BoardKind kind = BoardKind::Simulated;
    HostileOptions hostile;
    // The time the board lives by. Without one it is the steady clock, and a thread of the
    // board's own acts when something falls due; with one, its Advance does, and no thread runs.
    ManualClock* clock = nullptr;
};

// The board on the simulated bus: it answers each output report at once, on the writing
// thread, and streams input replies from a thread of its own (or from its clock's Advance). It
// attaches itself when constructed; destruction detaches it and stops its thread, after which
// nothing of it runs. The bus must outlive it.
class BoardModel {
  public:
    BoardModel(SimBus& bus, BoardOptions options);
    ~BoardModel();
    BoardModel(const BoardModel&) = delete;
    BoardModel& operator=(const BoardModel&) = delete;

    // The board's id on the bus; a new one after each return from the bootloader.
    DeviceId Id() const;
    bool OnBus() const;

    void SetExternalInputs(Port port, std::uint8_t drivenMask, std::uint8_t levels);
    // Holds ADC input `channel` (4 to 11) at `value`, or from SetAdcWave on lets it follow its
    // wave again.
    void SetAdcValue(int channel, std::uint16_t value);
    void SetAdcWave(int channel);
    void SetStreamPeriod(std::chrono::milliseconds period);
    void SetBootAwayTime(std::chrono::milliseconds awayTime);
    void SetHostile(const HostileOptions& hostile);

    PortRegisters Registers(Port port) const;
    std::uint8_t PinLevels(Port port) const;
    StreamSource Streaming() const;

  private:
    class BusConnection;
    using Clock = std::chrono::steady_clock;

    Clock::time_point Now() const;
    void OnCommand(const Report& report);
    void RunStreaming();
    // When the next streamed reply or the return from the bootloader falls due, if any does.
    std::optional<Clock::time_point> NextDueLocked() const;
    void RunDueLocked(Clock::time_point now);
    void InjectLocked(const std::string& text);
    void FollowAdcWaveLocked();
    void SetFollowsWaveLocked(int channel, bool follows);
    void AttachLocked();
    bool StreamingLocked() const;

    SimBus& bus_;
    const DeviceDescription description_;
    ManualClock* const clock_;
    const Clock::time_point start_ = Now();
    std::shared_ptr<BusConnection> connection_;

    // Guards everything below; the bus is called with it held, never the other way round.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    BoardFirmware firmware_;
    std::array<bool, BoardFirmware::kLastAdcChannel - BoardFirmware::kFirstAdcChannel + 1>
        adcFollowsWave_;
    DeviceId id_ = 0;
    std::chrono::milliseconds streamPeriod_;
    std::chrono::milliseconds bootAwayTime_;
    HostileOptions hostile_;
    Clock::time_point nextStreamReply_;
    std::optional<Clock::time_point> returnFromBoot_;
    bool stopping_ = false;
    std::thread streamer_;
    int clockListener_ = -1;
};

// Makes a board with `options` and attaches it to `bus`.
std::shared_ptr<BoardModel> AttachBoard(SimBus& bus, BoardOptions options = {});

}  // namespace sim
