#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/board_pins.h"

namespace cli {

// "RB4" to "RB7" and "RC0" to "RC7", in any letter case; nullptr for any other name.
const protocol::BoardPin* PinNamed(std::string_view name);

// The channel list index (1 for "AN4" to 8 for "AN11", in any letter case), or 0 for any other
// name.
int AnalogChannelIndex(std::string_view name);

// The port setup from words "PIN=in" and "PIN=out", with "+pullup" for a pull-up (port B pins
// only; as in the dialog, an output's pull-up bit is sent too). Every pin that no word names is
// an input without pull-up, as the dialog's panel shows a board it has just connected. Nothing,
// with `error` set, for a word that names no pin, a pin twice or a mode the pin cannot take.
std::optional<protocol::PortSetup> ParsePortSetup(const std::vector<std::string>& words,
                                                  std::string& error);

// The output levels from words "PIN=1" or "PIN=high", "PIN=0" or "PIN=low". Every pin that no
// word names is low.
std::optional<protocol::PortLevels> ParsePortLevels(const std::vector<std::string>& words,
                                                    std::string& error);

}  // namespace cli
