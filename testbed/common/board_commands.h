#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/hostile_board.h"

namespace testbed {

// What a board controller does to the boards it plays, each named by its number from 1. Each
// returns false when there is no such board or the change could not be made.
class BoardControls {
  public:
    virtual ~BoardControls() = default;
    // Plugging powers a board on afresh; unplugging powers it off.
    virtual bool PlugBoard(int number) = 0;
    virtual bool UnplugBoard(int number) = 0;
    virtual bool SetStreamPeriod(int number, std::chrono::milliseconds period) = 0;
    // How board N spoils its replies and when it answers; kept across plugs.
    virtual bool SetReplyHabits(int number, const sim::HostileOptions& habits) = 0;
    // Board N's serial number from its next plug on ("" for none); kept across plugs.
    virtual bool SetSerialNumber(int number, const std::string& serialNumber) = 0;
    // Holds ADC input `channel` (4 to 11) of board N at `value`, or with nothing lets it follow
    // its slow wave, as every input does at first; kept across plugs.
    virtual bool SetAdcInput(int number, int channel, std::optional<std::uint16_t> value) = 0;
    // Every output report payload that reached board N, in order; nothing for no such board.
    virtual std::optional<std::vector<std::vector<std::uint8_t>>> OutputPayloads(
        int number) const = 0;
};

// Carries out one command line of a controller's client on `boards`: "plug N", "unplug N",
// "stream-period N MS", "habits N WORDS...", "serial N [TEXT]", "adc N CHANNEL VALUE|wave" and
// "outputs N". The reply starts with "ok" (after "outputs", one line of hexadecimal digits per
// payload follows) or with "error: ". Nothing for a command this does not know, which the
// controller may know itself.
std::optional<std::string> ExecuteBoardCommand(BoardControls& boards, const std::string& line);

}  // namespace testbed
